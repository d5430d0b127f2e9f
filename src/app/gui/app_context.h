#pragma once
// What the desktop program holds for its whole life, made before any window.
#include <filesystem>

#include "app/key_pool.h"
#include "app/server_settings.h"
#include "app/settings_store.h"
#include "itemlist/item_list.h"

namespace kestrova::gui {

struct AppContext {
  std::filesystem::path program_folder;
  ServerSettings server;
  ApiKeyPool keys;        // filled once at start-up
  ItemList items;         // the Item list
  SettingsValues values;  // the two saved settings a run reads
};

}  // namespace kestrova::gui
