#include "web_server.h"

#include <strings.h>

#include <cctype>
#include <functional>
#include <memory>

#include "batch_grouper.h"
#include "page_assets.h"
#include "spool_file.h"
#include "upload_job.h"

namespace tkbtool {
namespace {

const char kJson[] = "application/json";

// The page loads nothing from elsewhere; the policy makes the browser hold it to that.
const char kPagePolicy[] =
    "default-src 'self'; img-src 'self' data:; object-src 'none'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

void Refuse(httplib::Response& response, const std::string& message, int status = 400) {
  response.status = status;
  response.set_content(ErrorObject(message), kJson);
}

// The media type of the body, without its parameters, is `type`.
bool HasContentType(const httplib::Request& request, const char* type) {
  if (request.get_header_value_count("Content-Type") != 1) return false;
  std::string value = request.get_header_value("Content-Type");
  value = value.substr(0, value.find(';'));
  size_t end = value.find_last_not_of(" \t");
  value.erase(end == std::string::npos ? 0 : end + 1);
  return strcasecmp(value.c_str(), type) == 0;
}

// Where the bytes of a body go: `startPart` is called at the start of each part of a multipart
// form (never for a plain body) and `data` with each piece of the body, or of the current part.
// Either returns false to stop the reading.
struct BodySink {
  std::function<bool(const httplib::MultipartFormData& part)> startPart;
  std::function<bool(const char* data, size_t size)> data;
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

// Reads the body into `sink`, counting what arrives. httplib checks its own limit against
// Content-Length alone: a chunked body, or one that runs until the connection closes, is counted
// here and given up as soon as it passes `limit`. False when the body is refused or the sink
// stops it, with the response's status set to say why (the error handler then writes the
// message, unless the caller does).
bool ReadBody(const httplib::Request& request, const httplib::ContentReader& reader, size_t limit,
              httplib::Response& response, const BodySink& sink) {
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
          return charge(kPartFramingBytes + part.name.size() + part.filename.size() +
                        part.content_type.size()) &&
                 sink.startPart(part);
        },
        [&](const char* data, size_t size) { return charge(size) && sink.data(data, size); });
  } else {
    read = reader(
        [&](const char* data, size_t size) { return charge(size) && sink.data(data, size); });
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

// An uploaded extract as it arrives: a plain body, or the one part of a multipart form that
// carries a filename (the other parts are fields of the form, and are dropped), written to a
// temporary file.
struct Upload {
  std::unique_ptr<SpoolFile> file = std::make_unique<SpoolFile>();
  bool form = false;
  size_t fileParts = 0;
  std::string fileName;  // of the first file part
  bool inFile = false;   // the part being read is that one
  bool writeFailed = false;

  BodySink Sink() {
    return {[this](const httplib::MultipartFormData& part) {
              inFile = !part.filename.empty() && ++fileParts == 1;
              if (inFile) fileName = part.filename;
              return true;
            },
            [this](const char* data, size_t size) {
              if (form && !inFile) return true;
              writeFailed = !file->Append(data, size);
              return !writeFailed;
            }};
  }

  // Empty when the upload is fine, else why it is refused.
  std::string FormError() const {
    if (!form || fileParts == 1) return "";
    return fileParts == 0 ? "the form holds no file (a part with a filename)"
                          : "the form holds " + std::to_string(fileParts) + " files; send one";
  }
};

// The format named by the query, or else by the extension of the uploaded file's name.
std::string FormatName(const httplib::Request& request, const Upload& upload) {
  if (request.has_param("format") || !upload.form) return request.get_param_value("format");
  const std::string& name = upload.fileName;
  size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace

WebServer::WebServer(GroupingService* service, const PageData* pageData, size_t maxRequestBytes,
                     const ConnectionLimits& limits)
    : service_(service), pageData_(pageData), maxRequestBytes_(maxRequestBytes), server_(limits) {
  // Kept beside the reader's count: a body whose Content-Length is over the limit is then refused
  // before any of it reaches the reader.
  server_.set_payload_max_length(maxRequestBytes);
  AddRoutes();
}

void WebServer::AddRoutes() {
  server_.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        return Screen(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                         : httplib::Server::HandlerResponse::Handled;
      });
  // A client that asks before it sends the body is refused before it is told to send it.
  server_.set_expect_100_continue_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        return Screen(request, response) ? 100 : response.status;
      });
  for (size_t i = 0; i < kPageAssetCount; ++i) {
    const PageAsset& asset = kPageAssets[i];
    server_.Get(asset.route, [&asset](const httplib::Request&, httplib::Response& response) {
      response.set_header("Content-Security-Policy", kPagePolicy);
      response.set_header("X-Content-Type-Options", "nosniff");
      response.set_header("Cache-Control", "no-cache");
      response.set_content(asset.bytes, asset.size, asset.contentType);
    });
  }
  // Documents fixed at start, so each route answers the same text to every request.
  const std::pair<const char*, const std::string*> documents[] = {
      {"/api/schema", &service_->schemaDocument()},
      {"/api/labels", &pageData_->labelsDocument()},
      {"/api/tkb-descriptions", &pageData_->tkbDescriptionsDocument()},
      {"/api/samples", &pageData_->samplesDocument()}};
  for (const auto& [route, document] : documents) {
    server_.Get(route, [document = document](const httplib::Request&, httplib::Response& response) {
      response.set_content(*document, kJson);
    });
  }
  // All read their bodies through a content reader, which counts what arrives.
  for (bool explain : {false, true}) {
    server_.Post(explain ? "/api/explain" : "/api/group",
                 [this, explain](const httplib::Request& request, httplib::Response& response,
                                 const httplib::ContentReader& reader) {
                   Group(request, response, reader, explain);
                 });
  }
  server_.Post("/api/batch",
               [this](const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& reader) { Batch(request, response, reader); });
  server_.set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
    AnswerError(request, response);
  });
}

bool WebServer::Screen(const httplib::Request& request, httplib::Response& response) const {
  std::string reason;
  if (!screen_->Admits(request, &reason)) {
    response.status = 403;
    response.set_content(reason + "\n", "text/plain; charset=utf-8");
    return false;
  }
  // A page of another site can send a form or plain text without the browser asking the server
  // first, but not JSON.
  bool takesJson = request.path == "/api/group" || request.path == "/api/explain";
  if (request.method == "POST" && takesJson && !HasContentType(request, kJson)) {
    Refuse(response, "send the request document with Content-Type: application/json", 415);
    return false;
  }
  return true;
}

void WebServer::Group(const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& reader, bool explain) {
  if (explain && !service_->canExplain()) {
    Refuse(response, service_->explainingProblem(), 501);
    return;
  }
  std::string body;
  BodySink sink{[](const httplib::MultipartFormData&) { return true; },
                [&body](const char* data, size_t size) {
                  body.append(data, size);
                  return true;
                }};
  if (!ReadBody(request, reader, maxRequestBytes_, response, sink)) return;
  // The plug-in reads the request up to its first NUL; a body that holds one would be grouped
  // as a shorter text than the one sent.
  if (body.find('\0') != std::string::npos) {
    Refuse(response, "the request holds a NUL byte");
    return;
  }
  std::string answer;
  bool answered = explain ? service_->Explain(body, &answer) : service_->Group(body, &answer);
  if (!answered) response.status = 500;
  response.set_content(answer, kJson);
}

void WebServer::Batch(const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& reader) {
  Upload upload;
  upload.form = request.is_multipart_form_data();
  std::string error;
  if (!upload.file->Open(&error)) {
    Refuse(response, "the upload cannot be kept: " + error, 500);
    return;
  }
  if (!ReadBody(request, reader, maxRequestBytes_, response, upload.Sink())) {
    if (upload.writeFailed) {
      Refuse(response, "the upload cannot be kept: " + upload.file->error(), 500);
    }
    return;
  }
  error = upload.FormError();
  if (!error.empty()) {
    Refuse(response, error);
    return;
  }
  std::string formatName = FormatName(request, upload);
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
  auto job = std::make_shared<UploadJob>(
      std::move(upload.file), upload.form ? upload.fileName : "upload", format, mode, rules);
  if (!job->Start(&error)) {
    Refuse(response, error);
    return;
  }
  GroupingService* service = service_;
  response.set_chunked_content_provider(
      "application/x-ndjson", [job, service](size_t, httplib::DataSink& sink) {
        std::string piece;
        UploadJob::Step step = job->Next(service, &piece);
        // A client that went away ends the job; a result that cannot be read back ends the
        // answer unfinished, which the page reports.
        if (step == UploadJob::Step::kFailed || !sink.write(piece.data(), piece.size())) {
          return false;
        }
        if (step == UploadJob::Step::kLast) sink.done();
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
  response.set_content(ErrorObject(message), kJson);
}

bool WebServer::Bind(const std::string& address, int port, std::string* error) {
  if (!server_.Bind(address, port, error)) return false;
  screen_ = std::make_unique<RequestScreen>(address, server_.port());
  return true;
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
