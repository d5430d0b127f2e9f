#pragma once
// The marketplace simulator, started once per test suite with the catalogue the suite names.
#include <gtest/gtest.h>

#include "sim/simulator.h"

namespace kestrova::test {

class SimulatorSuite : public ::testing::Test {
 protected:
  static sim::Options catalogue(int shops, int items, int images_per_item, int items_per_page = 5) {
    sim::Options o;
    o.shops = shops;
    o.items = items;
    o.images_per_item = images_per_item;
    o.items_per_page = items_per_page;
    return o;
  }
  static void start_simulator(const sim::Options& o) {
    sim_ = new sim::Simulator(o);
    ASSERT_TRUE(sim_->start());
  }
  static void TearDownTestSuite() {
    delete sim_;
    sim_ = nullptr;
  }

  inline static sim::Simulator* sim_ = nullptr;
};

}  // namespace kestrova::test
