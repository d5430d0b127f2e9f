/*
 * Checks that system_error_text maps common errno values to fixed Chinese messages, and that it
 * falls back to a generic message that carries the number.
 */
#include "base/system_error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace kestrova {
namespace {

TEST(SystemErrorText, EveryFailureReadsInChinese) {
  struct Case {
    int error_number;
    const char* want;  // nullptr: the error number
  } cases[] = {
      {ENOENT, "系统找不到指定的文件或文件夹"},
      {EACCES, "没有权限访问该文件或文件夹"},
      {EPERM, "没有权限访问该文件或文件夹"},
      {ENOSPC, "磁盘空间不足"},
#ifdef EDQUOT
      {EDQUOT, "磁盘空间不足"},
#endif
      {EROFS, "磁盘是只读的，无法写入"},
      {EISDIR, "该路径是一个文件夹，不是文件"},
      {ELOOP, "符号链接构成了循环，找不到真正的位置"},
      {EPIPE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error_number);
    // EPIPE has no message of its own, so the expected text is the fallback built from its number.
    EXPECT_EQ(system_error_text(c.error_number),
              c.want ? c.want : "系统错误（错误号 " + std::to_string(c.error_number) + "）");
  }
}

}  // namespace
}  // namespace kestrova
