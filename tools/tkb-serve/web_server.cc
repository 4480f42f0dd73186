#include "web_server.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <strings.h>

#include <cctype>
#include <memory>
#include <vector>

#include "page_assets.h"
#include "upload_job.h"

namespace tkbtool {
namespace {

const char kJson[] = "application/json";

// The page loads nothing from elsewhere; the policy makes the browser hold it to that.
const char kPagePolicy[] =
    "default-src 'self'; img-src 'self' data:; object-src 'none'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

std::string ErrorDocument(const std::string& message) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("Error");
  writer.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

void Refuse(httplib::Response& response, const std::string& message) {
  response.status = 400;
  response.set_content(ErrorDocument(message), kJson);
}

// A request body as read: the bytes of a plain body, or the parts of a multipart form.
struct Body {
  std::string text;
  std::vector<httplib::MultipartFormData> parts;
};

// httplib inflates a gzip, deflate or brotli body before a content reader sees it, and a
// compressed stream can take any number of bytes on the wire to give a few, so the bytes
// received could not be counted; only identity bodies are read.
bool IsIdentityEncoded(const httplib::Request& request) {
  size_t count = request.get_header_value_count("Content-Encoding");
  for (size_t i = 0; i < count; ++i) {
    std::string encoding = request.get_header_value("Content-Encoding", i);
    if (!encoding.empty() && strcasecmp(encoding.c_str(), "identity") != 0) return false;
  }
  return true;
}

// Each part of a form is charged the least its framing takes on the wire (the boundary line and
// the blank line after its headers) beside its texts, so that a stream of empty parts reaches the
// limit as well.
constexpr size_t kPartFramingBytes = 7;

// Reads the body into *body, counting what arrives. httplib checks its own limit against
// Content-Length alone: a chunked body, or one that runs until the connection closes, is counted
// here and given up as soon as it passes `limit`. False when the body is refused, with the
// response's status set to say why (the error handler then writes the message).
bool ReadBody(const httplib::Request& request, const httplib::ContentReader& reader, size_t limit,
              httplib::Response& response, Body* body) {
  if (!IsIdentityEncoded(request)) {
    response.status = 415;
    return false;
  }
  size_t received = 0;
  bool overLimit = false;
  auto charge = [&](size_t bytes) {
    received += bytes;
    overLimit = received > limit;
    return !overLimit;
  };
  bool read = false;
  if (request.is_multipart_form_data()) {
    read = reader(
        [&](const httplib::MultipartFormData& part) {
          body->parts.push_back(part);
          return charge(kPartFramingBytes + part.name.size() + part.filename.size() +
                        part.content_type.size());
        },
        [&](const char* data, size_t size) {
          if (!charge(size)) return false;
          body->parts.back().content.append(data, size);
          return true;
        });
  } else {
    read = reader([&](const char* data, size_t size) {
      if (!charge(size)) return false;
      body->text.append(data, size);
      return true;
    });
  }
  if (read) return true;
  // httplib has set the status when it gave up itself: 413 for a Content-Length over the limit,
  // 400 for a body it could not parse.
  if (overLimit) {
    response.status = 413;
  } else if (response.status < 400) {
    response.status = 400;
  }
  return false;
}

// The uploaded file: a plain body, or the one part of a multipart form that carries a filename
// (the other parts are fields of the form). Null with *error set when the form has no such part,
// or more than one.
const httplib::MultipartFormData* FilePart(const Body& body, std::string* error) {
  const httplib::MultipartFormData* file = nullptr;
  size_t files = 0;
  for (const httplib::MultipartFormData& part : body.parts) {
    if (part.filename.empty()) continue;
    file = &part;
    ++files;
  }
  if (files == 1) return file;
  *error = files == 0 ? "the form holds no file (a part with a filename)"
                      : "the form holds " + std::to_string(files) + " files; send one";
  return nullptr;
}

// The format named by the query, or else by the extension of the uploaded file's name.
std::string FormatName(const httplib::Request& request, const httplib::MultipartFormData* file) {
  if (request.has_param("format") || file == nullptr) return request.get_param_value("format");
  const std::string& name = file->filename;
  size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace

WebServer::WebServer(GroupingService* service, size_t maxRequestBytes)
    : service_(service), maxRequestBytes_(maxRequestBytes) {
  // Kept beside the reader's count: a body whose Content-Length is over the limit is then refused
  // before any of it reaches the reader.
  server_.set_payload_max_length(maxRequestBytes);
  // One request per connection: a body refused part way (over the limit, or compressed) leaves
  // bytes behind that are no request, and httplib can close a connection only at the end of its
  // keep-alive count.
  server_.set_keep_alive_max_count(1);
  AddRoutes();
}

void WebServer::AddRoutes() {
  for (size_t i = 0; i < kPageAssetCount; ++i) {
    const PageAsset& asset = kPageAssets[i];
    server_.Get(asset.route, [&asset](const httplib::Request&, httplib::Response& response) {
      response.set_header("Content-Security-Policy", kPagePolicy);
      response.set_header("X-Content-Type-Options", "nosniff");
      response.set_header("Cache-Control", "no-cache");
      response.set_content(asset.bytes, asset.size, asset.contentType);
    });
  }
  server_.Get("/api/schema", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(service_->schemaDocument(), kJson);
  });
  // Both read their bodies through a content reader, which counts what arrives.
  server_.Post("/api/group",
               [this](const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& reader) { Group(request, response, reader); });
  server_.Post("/api/batch",
               [this](const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& reader) { Batch(request, response, reader); });
  server_.set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
    AnswerError(request, response);
  });
}

void WebServer::Group(const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& reader) {
  Body body;
  if (!ReadBody(request, reader, maxRequestBytes_, response, &body)) return;
  // The plug-in reads the request up to its first NUL; a body that holds one would be grouped
  // as a shorter text than the one sent.
  if (body.text.find('\0') != std::string::npos) {
    Refuse(response, "the request holds a NUL byte");
    return;
  }
  response.set_content(service_->Group(body.text), kJson);
}

void WebServer::Batch(const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& reader) {
  Body body;
  if (!ReadBody(request, reader, maxRequestBytes_, response, &body)) return;
  const httplib::MultipartFormData* file = nullptr;
  if (request.is_multipart_form_data()) {
    std::string error;
    file = FilePart(body, &error);
    if (file == nullptr) {
      Refuse(response, error);
      return;
    }
  }
  std::string formatName = FormatName(request, file);
  if (formatName != "csv" && formatName != "jsonl") {
    Refuse(response, "format must be csv or jsonl");
    return;
  }
  Format format = formatName == "csv" ? Format::kCsv : Format::kJsonl;
  const ModeSchema* mode = nullptr;
  if (format == Format::kCsv) {
    std::string modeName = request.get_param_value("mode");
    std::string unknown;
    mode = service_->FindMode(modeName, &unknown);
    if (mode == nullptr) {
      Refuse(response, modeName.empty() ? "a CSV extract needs a mode" : unknown);
      return;
    }
  }
  HeaderRules rules;
  if (request.has_param("spellColumn")) rules.spellColumn = request.get_param_value("spellColumn");
  rules.allowUnknownColumns = request.get_param_value("allowUnknownColumns") == "1";
  rules.allowSwitch = "allowUnknownColumns=1 (on the page: \"Ignore unknown columns\")";
  auto job =
      std::make_shared<UploadJob>(file != nullptr ? file->content : body.text, format, mode, rules);
  std::string error;
  if (!job->Start(&error)) {
    Refuse(response, error);
    return;
  }
  GroupingService* service = service_;
  response.set_chunked_content_provider("application/x-ndjson",
                                        [job, service](size_t, httplib::DataSink& sink) {
                                          std::string line;
                                          bool more = job->Step(service, &line);
                                          // A client that went away ends the job.
                                          if (!sink.write(line.data(), line.size())) return false;
                                          if (!more) sink.done();
                                          return true;
                                        });
}

void WebServer::AnswerError(const httplib::Request&, httplib::Response& response) {
  if (!response.body.empty()) return;
  std::string message;
  switch (response.status) {
    case 404:
      message = "no such page";
      break;
    case 413:
      message =
          "the request is larger than the limit of " + std::to_string(maxRequestBytes_) + " bytes";
      break;
    case 415:
      message = "the request body must be sent without a Content-Encoding (or as identity)";
      break;
    default:
      message = "the request was refused (HTTP " + std::to_string(response.status) + ")";
  }
  response.set_content(ErrorDocument(message), kJson);
}

bool WebServer::Bind(const std::string& address, int port) {
  if (port == 0) {
    port_ = server_.bind_to_any_port(address);
    return port_ > 0;
  }
  port_ = port;
  return server_.bind_to_port(address, port);
}

bool WebServer::Run() {
  bool served = stopRequested_ || server_.listen_after_bind();
  runEnded_ = true;
  return served;
}

bool WebServer::Stop() {
  stopRequested_ = true;
  if (runEnded_) return true;
  // Run() may have passed its look at the request and not yet be listening; stop() reaches it
  // only once it is. stop() is called once: httplib asserts on a second call while running.
  if (!server_.is_running()) return false;
  if (!stopSent_.exchange(true)) server_.stop();
  return true;
}

}  // namespace tkbtool
