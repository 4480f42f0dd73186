#include "web_server.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory>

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

// The uploaded file: the raw body, or the first file of a multipart form.
const std::string& UploadOf(const httplib::Request& request) {
  if (request.is_multipart_form_data() && !request.files.empty()) {
    return request.files.begin()->second.content;
  }
  return request.body;
}

}  // namespace

WebServer::WebServer(GroupingService* service, size_t maxRequestBytes)
    : service_(service), maxRequestBytes_(maxRequestBytes) {
  server_.set_payload_max_length(maxRequestBytes);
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
  server_.Post("/api/group", [this](const httplib::Request& request, httplib::Response& response) {
    Group(request, response);
  });
  server_.Post("/api/batch", [this](const httplib::Request& request, httplib::Response& response) {
    Batch(request, response);
  });
  server_.set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
    AnswerError(request, response);
  });
}

void WebServer::Group(const httplib::Request& request, httplib::Response& response) {
  // The plug-in reads the request up to its first NUL; a body that holds one would be grouped
  // as a shorter text than the one sent.
  if (request.body.find('\0') != std::string::npos) {
    Refuse(response, "the request holds a NUL byte");
    return;
  }
  response.set_content(service_->Group(request.body), kJson);
}

void WebServer::Batch(const httplib::Request& request, httplib::Response& response) {
  std::string formatName = request.get_param_value("format");
  if (formatName != "csv" && formatName != "jsonl") {
    Refuse(response, "format must be csv or jsonl");
    return;
  }
  Format format = formatName == "csv" ? Format::kCsv : Format::kJsonl;
  const ModeSchema* mode = nullptr;
  if (format == Format::kCsv) {
    std::string modeName = request.get_param_value("mode");
    mode = service_->FindMode(modeName);
    if (mode == nullptr) {
      Refuse(response, modeName.empty() ? "a CSV extract needs a mode"
                                        : "the plug-in offers no mode " + modeName);
      return;
    }
  }
  std::string spellColumn = request.has_param("spellColumn")
                                ? request.get_param_value("spellColumn")
                                : std::string("SpellId");
  auto job = std::make_shared<UploadJob>(UploadOf(request), format, mode, spellColumn);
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

bool WebServer::Run() { return server_.listen_after_bind(); }

}  // namespace tkbtool
