#include "base/system_error_text.h"

#include <cerrno>
#include <cstring>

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
    default:
      return std::strerror(error_number);
  }
}

}  // namespace kestrova
