#include "engine/local_answers.hpp"

#include <objbase.h>
#include <shlwapi.h>

#include <optional>
#include <string>

#include <yf/url.hpp>

#include "engine/engine_loader.hpp"
#include "support/com_ptr.hpp"
#include "support/wide_text.hpp"

namespace yf::windows_layer {
namespace {

using namespace engine_abi;

const wchar_t* reason_phrase(int status) {
  switch (status) {
    case 200:
      return L"OK";
    case 404:
      return L"Not Found";
    case 500:
      return L"Internal Server Error";
    default:
      return L"";
  }
}

HttpResponse status_only(int status) {
  HttpResponse response;
  response.status = status;
  return response;
}

std::optional<std::string> address_of(ICoreWebView2WebResourceRequestedEventArgs& args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  CoTaskString uri;
  if (FAILED(args.get_Request(request.put())) || !request || FAILED(request->get_Uri(uri.put())))
    return std::nullopt;
  return narrow(uri.view());
}

HRESULT answer(ICoreWebView2Environment& environment,
               ICoreWebView2WebResourceRequestedEventArgs& args, const HttpResponse& response) {
  std::string headers;
  for (const auto& [name, value] : response.headers) headers += name + ": " + value + "\r\n";
  ComPtr<IStream> body;
  if (!response.body.empty()) {
    body = ComPtr<IStream>::adopt(
        SHCreateMemStream(response.body.data(), static_cast<UINT>(response.body.size())));
    if (!body) return E_OUTOFMEMORY;
  }
  ComPtr<ICoreWebView2WebResourceResponse> made;
  const HRESULT created = environment.CreateWebResourceResponse(body.get(), response.status,
                                                                reason_phrase(response.status),
                                                                widen(headers).c_str(), made.put());
  if (FAILED(created)) return created;
  if (!made) return E_POINTER;
  return args.put_Response(made.get());
}

}  // namespace

Result<void> answer_local_request(ICoreWebView2Environment& environment,
                                  ICoreWebView2WebResourceRequestedEventArgs& args,
                                  const LocalScheme* scheme, std::string_view origin) {
  const auto address = address_of(args);
  HttpResponse response = status_only(500);
  if (address && scheme)
    response = is_on_origin(*address, origin) ? scheme->serve(*address) : status_only(404);
  const HRESULT answered = answer(environment, args, response);
  if (SUCCEEDED(answered)) return success();
  const HRESULT refused = answer(environment, args, status_only(500));
  if (SUCCEEDED(refused)) return success();
  return Error{"cannot answer a request for " + address.value_or("an unreadable address") +
               " on the local origin (" + hresult_text(answered) + ", then " +
               hresult_text(refused) + ")"};
}

}  // namespace yf::windows_layer
