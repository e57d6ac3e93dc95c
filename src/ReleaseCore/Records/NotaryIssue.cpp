/*
 * Converts notary issues and the report that holds them to and from JSON; reading a report's
 * "issues" list goes through the issue codec for its elements.
 */
#include "ReleaseCore/Records/NotaryIssue.hpp"

#include "ReleaseCore/Records/NotaryLogReport.hpp"

namespace qm::json {

Json Codec<NotaryIssue>::encode(const NotaryIssue& issue) {
    return Writer().set("path", issue.path).set("message", issue.message).set("severity", issue.severity).take();
}

NotaryIssue Codec<NotaryIssue>::decode(const Json& json) {
    Reader r(json);
    // The values are positional and must follow the struct's field order. message and severity are
    // both strings, so swapping them would still compile.
    return NotaryIssue{r.optional<std::string>("path"), r.required<std::string>("message"),
                       r.required<std::string>("severity")};
}

Json Codec<NotaryLogReport>::encode(const NotaryLogReport& report) {
    return Writer()
        .set("status", report.status)
        .set("summary", report.summary)
        .set("issues", report.issues)
        .set("json", report.json)
        .take();
}

NotaryLogReport Codec<NotaryLogReport>::decode(const Json& json) {
    Reader r(json);
    return NotaryLogReport{r.required<std::string>("status"), r.required<std::string>("summary"),
                           r.required<std::vector<NotaryIssue>>("issues"), r.required<Bytes>("json")};
}

} // namespace qm::json
