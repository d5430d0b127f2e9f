/*
 * Maps errno values to Chinese sentences for the user's log and message lines. Errors a person
 * treats alike share one text, and any other number is shown as the number itself.
 */
#include "base/system_error_text.h"

#include <cerrno>
#include <string>

namespace kestrova {

std::string system_error_text(int error_number) {
  switch (error_number) {
    case ENOENT:
      return "系统找不到指定的文件或文件夹";
    case EACCES:
    case EPERM:
      return "没有权限访问该文件或文件夹";
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return "磁盘空间不足";
    case EROFS:
      return "磁盘是只读的，无法写入";
    case EISDIR:
      return "该路径是一个文件夹，不是文件";
    case ENOTDIR:
      return "路径中的某一级不是文件夹";
    case ENAMETOOLONG:
      return "文件名太长";
    case ELOOP:
      return "符号链接构成了循环，找不到真正的位置";
    case ENOMEM:
      return "内存不足";
    case EIO:
      return "磁盘读写出错";
    case EMFILE:
    case ENFILE:
      return "打开的文件太多";
    case EEXIST:
      return "该位置已有同名文件";
    case EBUSY:
    case ETXTBSY:
      return "文件正被其他程序使用";
    default:
      // The number, never the C library's English inside a Chinese line.
      return "系统错误（错误号 " + std::to_string(error_number) + "）";
  }
}

}  // namespace kestrova
