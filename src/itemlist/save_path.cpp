/*
 * Splits a Save path into its folder, up to the last separator, and the file name's part before
 * its first dot. Choosing a path adds ".csv" when no dot appears and refuses a result whose base
 * name is empty.
 */
#include "itemlist/save_path.h"

namespace kestrova {

SavePath derive_save_path(std::string_view path) {
  SavePath out;
  out.save_path = std::string(path);
#ifdef _WIN32
  const size_t sep = path.find_last_of("\\/");  // Windows takes either separator
#else
  const size_t sep = path.rfind(kPathSeparator);
#endif
  std::string_view name = path;
  // Without a separator the folder stays empty and the whole path counts as the file name.
  if (sep != std::string_view::npos) {
    out.output_folder = std::string(path.substr(0, sep + 1));
    name = path.substr(sep + 1);
  }
  // The first dot, not the last: "a.b.csv" gives "a", and ".csv" gives an empty base name.
  size_t dot = name.find('.');
  if (dot != std::string_view::npos) out.package_base_name = std::string(name.substr(0, dot));
  return out;
}

SavePath choose_save_path(std::string_view chosen, Shell& shell) {
  std::string box(chosen);
  // Example: "/tmp/list" becomes "/tmp/list.csv", with folder "/tmp/" and base name "list".
  if (box.find('.') == std::string::npos) box += ".csv";
  SavePath out = derive_save_path(box);
  if (out.package_base_name.empty()) {
    shell.show_message(kBadFileNameMessage, "提示");
    out.save_path.clear();
  }
  return out;
}

}  // namespace kestrova
