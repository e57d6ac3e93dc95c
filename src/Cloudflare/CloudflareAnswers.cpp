/*
 * Decodes the text of Cloudflare's API answers into small structs. Each Codec reads one entry, and
 * the public functions pick members such as "result" and "result_info" inside readBody, which
 * turns a thrown exception into none. One bad entry therefore makes the whole answer unreadable
 * instead of being skipped. Nothing is fetched here: page structs carry a total or a cursor, and
 * asking for further pages is up to the caller.
 */
#include "Cloudflare/CloudflareAnswers.hpp"

#include "Platform/Json/Json.hpp"

namespace qm {

namespace cloudflare_answers {
// A zone as the API lists it, before zonePage reshapes it into a CloudflareZone. The optional
// members may be absent without failing the answer.
struct Zone {
    std::string id;
    std::string name;
    std::optional<std::string> status;
    std::optional<std::vector<std::string>> nameServers;
    bool hasAccount = false;
    std::optional<std::string> accountID;
};
struct Bucket {
    std::string name;
};
} // namespace cloudflare_answers

namespace json {

using namespace cloudflare_answers;

// Has decode but no encode, like the other codecs here: these types are read from JSON and can't
// be written back.
template <> struct Codec<Failure> {
    static Failure decode(const Json& j) {
        const Reader r(j);
        return {r.optional<int>("code"), r.optional<std::string>("message")};
    }
};

template <> struct Codec<cloudflare_answers::Zone> {
    static cloudflare_answers::Zone decode(const Json& j) {
        const Reader r(j);
        // Filled by position, so the values must follow the field order of Zone. The last two are
        // replaced below when the entry has an account.
        cloudflare_answers::Zone z{r.required<std::string>("id"),
                                   r.required<std::string>("name"),
                                   r.optional<std::string>("status"),
                                   r.optional<std::vector<std::string>>("name_servers"),
                                   false,
                                   std::nullopt};
        if (r.has("account")) {
            // An account of another JSON type fails the entry and with it the whole page, while an
            // account without an "id" is accepted and leaves accountID empty.
            const Reader account(r.object().at("account"));
            z.hasAccount = true;
            z.accountID = account.optional<std::string>("id");
        }
        return z;
    }
};

template <> struct Codec<Bucket> {
    static Bucket decode(const Json& j) { return {Reader(j).required<std::string>("name")}; }
};

template <> struct Codec<Domain> {
    static Domain decode(const Json& j) {
        const Reader r(j);
        return {r.required<std::string>("domain"), r.optional<bool>("enabled")};
    }
};

template <> struct Codec<Group> {
    static Group decode(const Json& j) {
        const Reader r(j);
        return {r.required<std::string>("id"), r.required<std::string>("name")};
    }
};

template <> struct Codec<MadeToken> {
    static MadeToken decode(const Json& j) {
        const Reader r(j);
        return {r.required<std::string>("id"), r.required<std::string>("value")};
    }
};

template <> struct Codec<NamedToken> {
    static NamedToken decode(const Json& j) {
        const Reader r(j);
        return {r.required<std::string>("id"), r.required<std::string>("name")};
    }
};

} // namespace json

namespace cloudflare_answers {

namespace {

/// Runs `read` on the body's top object; none when anything breaks the rules.
template <class F>
auto readBody(std::string_view body, F&& read) -> std::optional<decltype(read(std::declval<const json::Reader&>()))> {
    // Parsing, building the Reader and running the callback share one try, so an exception from a
    // nested codec ends here as well.
    try {
        const json::Json value = json::parse(body);
        const json::Reader r(value);
        return read(r);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/// An optional object member, read with its own Reader.
template <class F> void withObject(const json::Reader& r, std::string_view key, F&& read) {
    // Without the key the callback isn't called, and whatever it would have set keeps its default.
    // A value that can't be read as an object throws, which readBody turns into none.
    if (r.has(key)) {
        const json::Reader inner(r.object().at(std::string(key)));
        read(inner);
    }
}

} // namespace

std::vector<Failure> failures(std::string_view body) {
    // The inner value_or covers a readable body without "errors", the outer one a body that
    // couldn't be read. Callers can't tell the two apart.
    return readBody(body,
                    [](const json::Reader& r) {
                        return r.optional<std::vector<Failure>>("errors").value_or(std::vector<Failure>{});
                    })
        .value_or(std::vector<Failure>{});
}

std::optional<std::vector<CloudflareAccount>> accounts(std::string_view body) {
    return readBody(body, [](const json::Reader& r) {
        // Read only for its type check: a "total_pages" that isn't a number makes the answer none.
        // The value itself is dropped, so the result holds just the entries of this body.
        withObject(r, "result_info",
                   [](const json::Reader& info) { (void)info.optional<std::int64_t>("total_pages"); });
        return r.optional<std::vector<CloudflareAccount>>("result").value_or(std::vector<CloudflareAccount>{});
    });
}

std::optional<ZonePage> zonePage(std::string_view body) {
    return readBody(body, [](const json::Reader& r) {
        ZonePage page;
        // value_or returns a vector by value and the loop keeps it alive, so its strings can be
        // moved out. Only the exact status "active" makes a zone active; an absent status compares
        // unequal and gives false.
        for (auto& z : r.optional<std::vector<cloudflare_answers::Zone>>("result").value_or(
                 std::vector<cloudflare_answers::Zone>{}))
            page.zones.push_back({std::move(z.id), std::move(z.name), z.status == "active",
                                  z.nameServers.value_or(std::vector<std::string>{}), std::move(z.accountID)});
        withObject(r, "result_info", [&](const json::Reader& info) {
            // Separates an answer without "result_info" from one that has it but gives no total,
            // since totalPages is empty in both cases.
            page.hasResultInfo = true;
            page.totalPages = info.optional<std::int64_t>("total_pages");
        });
        return page;
    });
}

std::optional<BucketPage> bucketPage(std::string_view body) {
    return readBody(body, [](const json::Reader& r) {
        BucketPage page;
        // Here "result" is an object with the list under "buckets", not the list itself. If either
        // is absent, the page has no names but is still readable.
        withObject(r, "result", [&](const json::Reader& listing) {
            for (auto& b : listing.optional<std::vector<Bucket>>("buckets").value_or(std::vector<Bucket>{}))
                page.names.push_back(std::move(b.name));
        });
        // Without a cursor the field stays none, meaning the answer names no point to continue
        // from.
        withObject(r, "result_info",
                   [&](const json::Reader& info) { page.cursor = info.optional<std::string>("cursor"); });
        return page;
    });
}

std::optional<std::vector<Domain>> customDomains(std::string_view body) {
    return readBody(body, [](const json::Reader& r) {
        std::vector<Domain> domains;
        withObject(r, "result_info",
                   [](const json::Reader& info) { (void)info.optional<std::int64_t>("total_pages"); });
        // Nested like the bucket listing, with the entries under "domains". An absent "result"
        // gives an empty list, not none. Disabled domains stay in the list, so callers have to
        // look at `enabled`.
        withObject(r, "result", [&](const json::Reader& listing) {
            domains = listing.optional<std::vector<Domain>>("domains").value_or(std::vector<Domain>{});
        });
        return domains;
    });
}

std::optional<std::vector<Group>> permissionGroups(std::string_view body) {
    return readBody(body, [](const json::Reader& r) {
        withObject(r, "result_info",
                   [](const json::Reader& info) { (void)info.optional<std::int64_t>("total_pages"); });
        return r.optional<std::vector<Group>>("result").value_or(std::vector<Group>{});
    });
}

std::optional<MadeToken> madeToken(std::string_view body) {
    // Gives an optional inside an optional: the outer is empty when the body can't be read, the
    // inner when "result" is absent. The check below must precede the dereference, and both cases
    // end as none.
    auto made = readBody(body, [](const json::Reader& r) { return r.optional<MadeToken>("result"); });
    if (!made)
        return std::nullopt;
    return *made;
}

std::optional<TokenPage> tokenPage(std::string_view body) {
    return readBody(body, [](const json::Reader& r) {
        TokenPage page;
        page.tokens = r.optional<std::vector<NamedToken>>("result").value_or(std::vector<NamedToken>{});
        // totalPages stays empty both without "result_info" and without a total in it; unlike
        // ZonePage, this page doesn't record which.
        withObject(r, "result_info",
                   [&](const json::Reader& info) { page.totalPages = info.optional<std::int64_t>("total_pages"); });
        return page;
    });
}

} // namespace cloudflare_answers
} // namespace qm
