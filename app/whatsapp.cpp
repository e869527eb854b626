/*
 * Builds the support chat's greeting and link by appending their parts in a fixed order.
 */
#include "app/whatsapp.h"

#include "platform/percent_encoding.h"

namespace tq_ravik {

const std::string_view VENDOR_WA = RAVIK_VENDOR_WA;
const std::string_view WA_HOST = RAVIK_WA_HOST;

std::string whatsapp_greeting(std::string_view shop, std::string_view app_info) {
  std::string text = "Salam! ";
  // With both arguments empty, the result is "Salam! problemin videosunu göndərirəm. ".
  if (!shop.empty()) text.append(shop).append(" — ");
  text += "problemin videosunu göndərirəm";
  if (!app_info.empty()) text.append(" (").append(app_info).append(")");
  text += ". ";
  return text;
}

std::string whatsapp_url(std::string_view host, std::string_view number,
                         std::string_view greeting) {
  std::string url = "https://";
  url.append(host).append("/").append(number).append("?text=");
  // Only the greeting is encoded; host and number are inserted as given, so they must already be
  // valid in a URL.
  return url + platform::percent_encode(greeting);
}

}  // namespace tq_ravik
