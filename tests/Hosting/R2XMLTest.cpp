#include "Hosting/R2XML.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(R2XML, CollectsLeafTextsWithTheirPaths) {
    const auto xml = R2XML::parse("<Error><Code>NoSuchKey</Code><Message>  The key\n does not exist. \n</Message>"
                                  "<Detail><![CDATA[ignored]]></Detail><!-- note --></Error>");
    ASSERT_TRUE(xml);
    EXPECT_EQ(xml->values(), (std::vector<R2XML::Value>{{{"Error", "Code"}, "NoSuchKey"},
                                                        {{"Error", "Message"}, "The key\n does not exist."}}));
    EXPECT_EQ(xml->texts("Code"), std::vector<std::string>{"NoSuchKey"});
    EXPECT_TRUE(xml->texts("Detail").empty());
}

TEST(R2XML, RecordsGroupTheFieldsOfEachElement) {
    const auto listing = R2XML::parse(R"(<?xml version="1.0" encoding="UTF-8"?>
<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/">
  <IsTruncated>true</IsTruncated>
  <Contents><Key>a.zip</Key><Size>10</Size><Owner><ID>o1</ID></Owner></Contents>
  <Contents><Key>b.zip</Key><Owner><ID>o2</ID></Owner><Size>20</Size></Contents>
  <Contents><Key>only-key</Key></Contents>
  <Contents><Size>5</Size></Contents>
  <NextContinuationToken>a+b/c=</NextContinuationToken>
</ListBucketResult>)");
    ASSERT_TRUE(listing);
    using Record = std::map<std::string, std::string>;
    // The last two Contents hold different fields, so they read as one record.
    EXPECT_EQ(listing->records("Contents", {"Key", "Size"}),
              (std::vector<Record>{{{"Key", "a.zip"}, {"Size", "10"}},
                                   {{"Key", "b.zip"}, {"Size", "20"}},
                                   {{"Key", "only-key"}, {"Size", "5"}}}));
    EXPECT_EQ(listing->texts("NextContinuationToken"), std::vector<std::string>{"a+b/c="});
}

TEST(R2XML, RefusesWhatIsNotWellFormedAndFetchesNoEntity) {
    for (const char* bad : {"", "<a>", "<a></b>", "not xml", "<a>&undefined;</a>"}) {
        EXPECT_FALSE(R2XML::parse(bad)) << bad;
    }
    const auto local =
        R2XML::parse(R"(<!DOCTYPE a [<!ENTITY x SYSTEM "file:///etc/passwd">]><a><b>&x;</b><c>1</c></a>)");
    if (local) {
        EXPECT_EQ(local->texts("c"), std::vector<std::string>{"1"});
        EXPECT_TRUE(local->texts("b").empty());
    }
}

} // namespace
} // namespace qm
