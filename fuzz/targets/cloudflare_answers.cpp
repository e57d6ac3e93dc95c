// Cloudflare's API and token answers (token listings too), as the client and the sign-in read them.
#include "Cloudflare/CloudflareAnswers.hpp"
#include "Cloudflare/CloudflareError.hpp"
#include "Cloudflare/CloudflareOAuth.hpp"
#include "Cloudflare/LiveCloudflareClient.hpp"
#include "FuzzInput.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace answers = qm::cloudflare_answers;
    const auto body = qm::fuzz::text(data, size);
    (void)answers::failures(body);
    (void)answers::accounts(body);
    (void)answers::zonePage(body);
    (void)answers::bucketPage(body);
    (void)answers::customDomains(body);
    (void)answers::permissionGroups(body);
    (void)answers::madeToken(body);
    (void)answers::tokenPage(body);
    for (int status : {401, 403, 500})
        (void)qm::LiveCloudflareClient::makeError(status, body);
    try {
        (void)qm::CloudflareOAuth::grantFromAnswer(200, body, {});
    } catch (const qm::CloudflareError&) {
    }
    return 0;
}
