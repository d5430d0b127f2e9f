// kestrova-sim: runs the marketplace simulator until interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "sim/simulator.h"
#include "text/number.h"

namespace {

const char* const kUsage =
    "usage: kestrova-sim [--port N] [--seed S] [--shops N] [--items M] [--keys K] [--failing-keys F]\n"
    "                    [--latency-ms L] [--fail-rate P] [--write-home DIR]\n"
    "                    [--empty-rate P] [--malformed-rate P] [--hang-rate P] [--hang-ms MS]\n"
    "                    [--image-404-rate P] [--image-empty-rate P] [--images-per-item N] [--page-size N]\n"
    "                    [--fetch-timeout S]   (written by --write-home)\n"
    "                    [--desc-images N] [--image-kb MIN-MAX] [--connect-ms M]\n";

bool parse_int(const char* text, long long lo, long long hi, long long& out) {
  const std::optional<long long> v = kestrova::read_integer<long long>(text);
  if (!v || *v < lo || *v > hi) return false;
  out = *v;
  return true;
}

bool parse_rate(const char* text, double& out) {
  const std::optional<double> v = kestrova::read_decimal(text);
  if (!v || !(*v >= 0 && *v <= 1)) return false;
  out = *v;
  return true;
}

// "MIN-MAX" in KB, 0 <= MIN <= MAX <= 10240; "N" alone means N-N.
bool parse_kb_range(const char* text, int& lo, int& hi) {
  const std::string t = text;
  const size_t dash = t.find('-');
  long long a = 0, b = 0;
  if (!parse_int(t.substr(0, dash).c_str(), 0, 10240, a)) return false;
  b = a;
  if (dash != std::string::npos && !parse_int(t.substr(dash + 1).c_str(), 0, 10240, b)) return false;
  if (a > b) return false;
  lo = static_cast<int>(a);
  hi = static_cast<int>(b);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  kestrova::sim::Options o;
  std::string home;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (i + 1 >= argc) {
      std::cerr << "kestrova-sim: " << a << " needs a value\n" << kUsage;
      return 2;
    }
    const char* v = argv[++i];
    long long n = 0;
    bool ok = true;
    if (a == "--port")
      ok = parse_int(v, 0, 65535, n) && (o.port = static_cast<uint16_t>(n), true);
    else if (a == "--seed")
      ok = parse_int(v, 0, INT64_MAX, n) && (o.seed = static_cast<uint64_t>(n), true);
    else if (a == "--shops")
      ok = parse_int(v, 0, 1000, n) && (o.shops = static_cast<int>(n), true);
    else if (a == "--items")
      ok = parse_int(v, 0, 100000, n) && (o.items = static_cast<int>(n), true);
    else if (a == "--keys")
      ok = parse_int(v, 0, 1000, n) && (o.keys = static_cast<int>(n), true);
    else if (a == "--failing-keys")
      ok = parse_int(v, 0, 1000, n) && (o.failing_keys = static_cast<int>(n), true);
    else if (a == "--images-per-item")
      ok = parse_int(v, 0, 100, n) && (o.images_per_item = static_cast<int>(n), true);
    else if (a == "--page-size")
      ok = parse_int(v, 1, 1000, n) && (o.items_per_page = static_cast<int>(n), true);
    else if (a == "--latency-ms")
      ok = parse_int(v, 0, 600000, n) && (o.faults.latency_ms = static_cast<int>(n), true);
    else if (a == "--fetch-timeout")
      ok = parse_int(v, 1, 3600, n) && (o.fetch_timeout = static_cast<int>(n), true);
    else if (a == "--hang-ms")
      ok = parse_int(v, 0, 3600000, n) && (o.faults.hang_ms = static_cast<int>(n), true);
    else if (a == "--fail-rate")
      ok = parse_rate(v, o.faults.fail_rate);
    else if (a == "--empty-rate")
      ok = parse_rate(v, o.faults.empty_rate);
    else if (a == "--malformed-rate")
      ok = parse_rate(v, o.faults.malformed_rate);
    else if (a == "--hang-rate")
      ok = parse_rate(v, o.faults.hang_rate);
    else if (a == "--image-404-rate")
      ok = parse_rate(v, o.faults.image_404_rate);
    else if (a == "--image-empty-rate")
      ok = parse_rate(v, o.faults.image_empty_rate);
    else if (a == "--desc-images")
      ok = parse_int(v, 0, 200, n) && (o.desc_images = static_cast<int>(n), true);
    else if (a == "--connect-ms")
      ok = parse_int(v, 0, 60000, n) && (o.connect_ms = static_cast<int>(n), true);
    else if (a == "--image-kb")
      ok = parse_kb_range(v, o.image_min_kb, o.image_max_kb);
    else if (a == "--write-home")
      home = v;
    else {
      std::cerr << "kestrova-sim: unknown option " << a << "\n" << kUsage;
      return 2;
    }
    if (!ok) {
      std::cerr << "kestrova-sim: bad value for " << a << ": " << v << "\n" << kUsage;
      return 2;
    }
  }

  // Block the stop signals before the server threads exist, so only sigwait below sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  kestrova::sim::Simulator sim(o);
  if (!sim.start()) {
    std::cerr << "kestrova-sim: cannot listen on 127.0.0.1:" << o.port << "\n";
    return 1;
  }
  // The home is written before the first line, so whoever waits for that line can start the
  // program on it at once.
  if (!home.empty() && !sim.write_home(home)) {
    std::cerr << "kestrova-sim: cannot write " << home << "/options/options.ini\n";
    sim.stop();
    return 1;
  }
  std::cout << "kestrova-sim listening on " << sim.base_url() << std::endl;
  if (!home.empty()) std::cout << "kestrova-sim wrote " << home << "/options/options.ini" << std::endl;
  const auto& shops = sim.shops();
  std::cout << "kestrova-sim " << shops.size() << " shops, " << sim.items().size() << " items, "
            << sim.keys().size() << " key pairs; summary at " << sim.base_url() << "/" << std::endl;

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  sim.stop();
  return 0;
}
