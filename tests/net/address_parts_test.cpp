#include "net/address_parts.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// One expected split: the host lower-cased, the port as a number, and the path including its
// query.
struct AddressCase {
  const char* address;
  const char* host;
  int port;
  const char* path;
};

TEST(AddressParts, SplitsLikeTheConnectionUsesThem) {
  const AddressCase cases[] = {
      {"http://shop1.1688.com/page/offerlist.htm?&pageNum=3", "shop1.1688.com", 80,
       "/page/offerlist.htm?&pageNum=3"},
      {"http://WWW.Example.COM:8080/a/b?c=1", "www.example.com", 8080, "/a/b?c=1"},
      {"shop2.example.com/page/x.htm", "shop2.example.com", 80, "/page/x.htm"},
      {"http://example.com", "example.com", 80, "/"},
      {"http://example.com:8080", "example.com", 8080, "/"},
      {"http://example.com:/x", "example.com", 0, "/x"},
      // https: the same parts, 443 unless a port is given.
      {"https://example.com/x", "example.com", 443, "/x"},
      {"https://Shop1.Example.com:8443/page/offerlist.htm", "shop1.example.com", 8443, "/page/offerlist.htm"},
      {"https://example.com", "example.com", 443, "/"},
      // The first scheme decides, not one further on in the query.
      {"http://a.example/r?to=https://b.example/", "a.example", 80, "/r?to=https://b.example/"},
      // Another scheme is taken for the host name.
      {"ftp://example.com/x", "ftp", 0, "//example.com/x"},
      // A one-letter host that also occurs in "http://" still gets its own path.
      {"http://p/x/y", "p", 80, "/x/y"},
      {"http://t:81/", "t", 81, "/"},
      {"", "", 80, "/"},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(host_of(c.address), c.host);
    EXPECT_EQ(port_of(c.address), c.port);
    EXPECT_EQ(path_of(c.address), c.path);
    // The expected value is a plain prefix check, so each case must agree with it, including the
    // https address buried in a query.
    EXPECT_EQ(is_https(c.address), std::string_view(c.address).starts_with("https://"));
  }
}

TEST(WebAddress, OnlyWebAddressesReachTheBrowser) {
  struct Case {
    const char* text;
    const char* want;  // nullptr: refused
  } cases[] = {
      {"http://detail.example/offer/1.html", "http://detail.example/offer/1.html"},
      {"HTTPS://Shop.Example/", "HTTPS://Shop.Example/"},
      {"  http://a.example/x  ", "http://a.example/x"},
      {"detail.example/offer/1.html", "http://detail.example/offer/1.html"},
      {"localhost:8080/x", "http://localhost:8080/x"},
      {"http://user@host.example/", "http://user@host.example/"},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"mailto:a@b.example", nullptr},
      {"ftp://files.example/", nullptr},
      {"http://", nullptr},
      {"http:///path", nullptr},
      {"http://a.example/\nx", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Accepted text keeps its letter case and embedded user part. Other schemes, an empty host, a
    // line break and empty text are all refused.
    const auto got = web_address(c.text);
    if (c.want) {
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, c.want);
    } else {
      EXPECT_FALSE(got) << *got;
    }
  }
}

}  // namespace
}  // namespace kestrova
