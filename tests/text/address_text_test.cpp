#include "text/address_text.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(AddressText, PasswordsAreHiddenAndNothingElseChanges) {
  const struct {
    const char* address;
    const char* shown;
  } cases[] = {
      {"http://user:password@host/", "http://user:***@host/"},
      {"http://user:p@ss:w@rd@host:8080/a?b=c@d", "http://user:***@host:8080/a?b=c@d"},
      {"user:secret@host", "user:***@host"},
      {"http://user@host/", "http://user@host/"},
      {"http://host/path?mail=a:b@c", "http://host/path?mail=a:b@c"},
      {"http://host:80/", "http://host:80/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(address_for_display(c.address), c.shown) << c.address;
}

}  // namespace
}  // namespace kestrova
