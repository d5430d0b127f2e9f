#pragma once
// Steps the controller tests against the simulator share.
#include <gtest/gtest.h>

#include "fake_view.h"
#include "sim/simulator.h"
#include "window_logic/window_controller.h"

namespace kestrova::test {

// Start-up without the splash's wait and without binding to a processor.
inline StartupOptions quick() {
  StartupOptions o;
  o.splash_wait_ms = 0;
  o.bind_to_first_processor = false;
  return o;
}

// Collects shop `shop` and writes its package; the number of rows it had.
inline int collect_and_generate(WindowController& controller, QueueShell& shell, FakeView& view,
                                const sim::CatalogueShop& shop) {
  controller.navigate(4);
  view.address = shop.address;
  controller.add_to_list();
  EXPECT_TRUE(shell.pump_until([&] { return !controller.adding(); }));
  controller.harvester().wait_for_crawls();
  const int rows = static_cast<int>(shop.item_ids.size());
  EXPECT_TRUE(shell.pump_until([&] { return view.count == rows; }));
  controller.start_generation();
  EXPECT_TRUE(shell.pump_until(
      [&] { return !view.completions.empty() && controller.run_state() == RunState::Idle; }, 60000));
  return rows;
}

}  // namespace kestrova::test
