// The support chat that the WhatsApp hand-off opens in support mode: the vendor's number,
// the click-to-chat address and the prefilled greeting.
#pragma once

#include <string>
#include <string_view>

namespace tq_ravik {

// The vendor's support WhatsApp number (international form, digits only, no "+") and the
// click-to-chat host; both are build settings (CMake cache variables RAVIK_VENDOR_WA and
// RAVIK_WA_HOST).
extern const std::string_view VENDOR_WA;
extern const std::string_view WA_HOST;

// "Salam! ", then "<shop> — " when a shop is named, "problemin videosunu göndərirəm", then
// " (<app_info>)" when the calling application is described, and ". " (ending in a blank).
std::string whatsapp_greeting(std::string_view shop, std::string_view app_info);

// "https://<host>/<number>?text=" and the greeting percent-encoded as UTF-8 (letters, digits
// and "_.-~/" kept, every other byte as %XX in upper-case hexadecimal; a blank is %20).
std::string whatsapp_url(std::string_view host, std::string_view number, std::string_view greeting);

}  // namespace tq_ravik
