#pragma once
// What the desktop program holds for its whole life, made before any window.
#include <filesystem>

#include "base/server_settings.h"
#include "itemlist/item_list.h"
#include "net/page_fetcher.h"
#include "settings/key_pool.h"
#include "settings/settings_store.h"

namespace kestrova::window_logic {

struct AppContext {
  std::filesystem::path program_folder;  // options and temp.xls: see data_folders()
  std::filesystem::path save_folder;     // the default save path's folder; empty: program_folder
  ServerSettings server;
  PageFetcher fetcher;    // made at start-up from server.fetch_timeout, with the window's message pump
  ApiKeyPool keys;        // filled once at start-up
  ItemList items;         // the Item list
  SettingsValues values;  // the two saved settings a run reads
};

}  // namespace kestrova::window_logic
