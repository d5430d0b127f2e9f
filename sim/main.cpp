// kestrova-sim: runs the marketplace simulator until interrupted.
#include <CLI/CLI.hpp>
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

// "MIN-MAX" in KB, 0 <= MIN <= MAX <= 10240; "N" alone means N-N.
bool parse_kb_range(const std::string& text, int& lo, int& hi) {
  // For example, "100-200" gives 100 and 200, and "50" gives 50 and 50, while "300-200" fails. On
  // failure lo and hi keep their values.
  const size_t dash = text.find('-');
  // Without a dash, substr(0, npos) is the whole text.
  const std::optional<int> a = kestrova::read_integer<int>(text.substr(0, dash));
  const std::optional<int> b =
      dash == std::string::npos ? a : kestrova::read_integer<int>(text.substr(dash + 1));
  if (!a || !b || *a < 0 || *b > 10240 || *a > *b) return false;
  lo = *a;
  hi = *b;
  return true;
}

// Every flag of the simulator, declared once; the help is made from these lines.
void declare_options(CLI::App& app, kestrova::sim::Options& o, std::string& home) {
  // Fault settings live in o.faults; the alias keeps the option lines short.
  auto& f = o.faults;
  // Each CLI::Range check runs during app.parse, so an out-of-range value becomes a parse error
  // and exit status 2.
  app.add_option("--port", o.port, "Port on 127.0.0.1; 0 picks a free one")
      ->check(CLI::Range(0, 65535))
      ->type_name("N");
  app.add_option("--seed", o.seed, "Seed of the catalogue (same seed, same shops and items)")->type_name("S");
  app.add_option("--shops", o.shops, "Number of shops")->check(CLI::Range(0, 1000))->type_name("N");
  app.add_option("--items", o.items, "Items per shop")->check(CLI::Range(0, 100000))->type_name("N");
  app.add_option("--keys", o.keys, "Key pairs served in /logo.xml")
      ->check(CLI::Range(0, 1000))
      ->type_name("N");
  app.add_option("--failing-keys", o.failing_keys, "The first F key pairs always get an error answer")
      ->check(CLI::Range(0, 1000))
      ->type_name("N");
  app.add_option("--images-per-item", o.images_per_item, "Main images per item")
      ->check(CLI::Range(0, 100))
      ->type_name("N");
  // The lower bound is 1, unlike the counts above it, so the page size is never zero.
  app.add_option("--page-size", o.items_per_page, "Items per listing page")
      ->check(CLI::Range(1, 1000))
      ->type_name("N");
  app.add_option("--latency-ms", f.latency_ms, "Added to every answer")
      ->check(CLI::Range(0, 600000))
      ->type_name("N");
  app.add_option("--fail-rate", f.fail_rate, "Share of API answers that are an error document")
      ->check(CLI::Range(0.0, 1.0))
      ->type_name("RATE");
  app.add_option("--empty-rate", f.empty_rate, "Share of answers with an empty body")
      ->check(CLI::Range(0.0, 1.0))
      ->type_name("RATE");
  app.add_option("--malformed-rate", f.malformed_rate, "Share of API answers with malformed XML")
      ->check(CLI::Range(0.0, 1.0))
      ->type_name("RATE");
  app.add_option("--hang-rate", f.hang_rate, "Share of answers that hang for --hang-ms first")
      ->check(CLI::Range(0.0, 1.0))
      ->type_name("RATE");
  app.add_option("--hang-ms", f.hang_ms, "How long a hanging answer hangs")
      ->check(CLI::Range(0, 3600000))
      ->type_name("N");
  app.add_option("--image-404-rate", f.image_404_rate, "Share of image addresses answering 404")
      ->check(CLI::Range(0.0, 1.0))
      ->type_name("RATE");
  app.add_option("--image-empty-rate", f.image_empty_rate, "Share of image addresses answering an empty body")
      ->check(CLI::Range(0.0, 1.0))
      ->type_name("RATE");
  app.add_option("--fetch-timeout", o.fetch_timeout, "The fetch_timeout (seconds) that --write-home writes")
      ->check(CLI::Range(1, 3600))
      ->type_name("N");
  app.add_option("--desc-images", o.desc_images,
                 "Description images per item: http and https tags, single-quoted addresses, Chinese\n"
                 "file names, background attributes")
      ->check(CLI::Range(0, 200))
      ->type_name("N");
  app.add_option_function<std::string>(
         "--image-kb",
         [&o](const std::string& text) {
           // The lambda runs during parsing. Its ValidationError is caught with the other parse
           // errors in main, and the bounds are enforced by parse_kb_range rather than by a check.
           if (!parse_kb_range(text, o.image_min_kb, o.image_max_kb))
             throw CLI::ValidationError("--image-kb", "MIN-MAX in KB, 0 <= MIN <= MAX <= 10240: " + text);
         },
         "Image sizes in KB, each address keeps its size (N alone: exactly N)")
      ->type_name("MIN-MAX");
  app.add_option("--connect-ms", o.connect_ms,
                 "Wait on each new connection, as a real image host's handshake costs")
      ->check(CLI::Range(0, 60000))
      ->type_name("N");
  // A flag takes no value; its presence sets o.tls to true.
  app.add_flag("--tls", o.tls,
               "Serve https with a certificate made at start (--write-home writes it beside\n"
               "options.ini and names it in the SERVER key ca_file)");
  app.add_option("--write-home", home,
                 "Write DIR/options/options.ini whose SERVER section points at this simulator")
      ->type_name("DIR");
}

}  // namespace

int main(int argc, char** argv) {
  kestrova::sim::Options o;
  std::string home;
  CLI::App app("Runs a local imitation of the marketplace on 127.0.0.1 until interrupted.", "kestrova-sim");
  app.footer(
      "Market clock (requests from this computer only; others get 403):\n"
      "  POST /admin/market/advance?days=N   moves the market on N days (default 1): by the seed, each\n"
      "      day some offers change price (item and SKUs) or title, a SKU sells out or comes back, an\n"
      "      offer gains or loses a SKU, closes or is removed; an offer moves at most once per request.\n"
      "      Answers {\"day\":D,\"changes\":[{\"day\",\"offer_id\",\"what\",\"before\",\"after\"},...]}\n"
      "  GET /admin/market/changes?after_day=D   every change made on the days after D, same form\n"
      "  what: price, sku_price, sku_added, sku_gone, out_of_stock, back_in_stock, title, gone");
  app.set_version_flag("--version", std::string("kestrova-sim ") + KESTROVA_VERSION,
                       "Print the program's version and exit");
  declare_options(app, o, home);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help, the version or the error. Help and version give 0, and every parse
    // failure is turned into exit status 2.
    return app.exit(e) == 0 ? 0 : 2;
  }

  // Block the stop signals before the server threads exist, so only sigwait below sees them.
  sigset_t stop_signals;
  // Blocking happens before Simulator is built, so every thread it starts inherits the mask and
  // the signals wait for sigwait.
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  kestrova::sim::Simulator sim(o);
  // A failed start gives exit status 1 before any listening line is printed.
  if (!sim.start()) {
    std::cerr << "kestrova-sim: cannot listen on 127.0.0.1:" << o.port << (o.tls ? " with TLS" : "") << "\n";
    return 1;
  }
  // The home is written before the first line, so whoever waits for that line can start the
  // program on it at once.
  if (!home.empty() && !sim.write_home(home)) {
    std::cerr << "kestrova-sim: cannot write " << home << "/options/options.ini\n";
    sim.stop();
    return 1;
  }
  // std::endl flushes each line, so a process reading this output line by line sees it as soon as
  // it is written.
  std::cout << "kestrova-sim listening on " << sim.base_url() << std::endl;
  if (!home.empty()) std::cout << "kestrova-sim wrote " << home << "/options/options.ini" << std::endl;
  if (!home.empty() && o.tls)
    std::cout << "kestrova-sim wrote " << home << "/options/kestrova-sim.pem (ca_file)" << std::endl;
  // The counts come from the Simulator after start, describing the catalogue it actually serves.
  const auto& shops = sim.shops();
  std::cout << "kestrova-sim " << shops.size() << " shops, " << sim.items().size() << " items, "
            << sim.keys().size() << " key pairs; summary at " << sim.base_url() << "/" << std::endl;

  int signal_number = 0;
  // Returns once any one of SIGINT, SIGTERM or SIGHUP arrives; the simulator is then stopped and
  // the program exits 0.
  sigwait(&stop_signals, &signal_number);
  sim.stop();
  return 0;
}
