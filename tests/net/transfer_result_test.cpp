// Every client in net/ tells how a transfer ended the same way: outcome, status and a detail that
// names the real cause.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "loopback_servers.h"
#include "net/image_download.h"
#include "net/page_fetcher.h"
#include "net/request_client.h"
#include "net/transfer.h"

namespace kestrova {
namespace {

using test::http_answer;
using test::RawServer;

// Pairs a label for the trace with a callable that runs one transfer through one client, so the
// same case table is run against all three clients in kClients.
struct Client {
  const char* name;
  // `interrupt` is watched while the transfer runs; the time-out is 1 s without one, else 5 s.
  std::function<TransferResult(const std::string& address, const std::atomic<bool>* interrupt)> get;
};

// Each lambda puts the shared contract into its client's own settings: a time-out, a 1000-byte
// body cap and the interrupt flag.
const Client kClients[] = {
    {"request client",
     [](const std::string& address, const std::atomic<bool>* interrupt) {
       RequestOptions o;
       o.timeout_seconds = interrupt ? 5 : 1;
       o.max_body_bytes = 1000;
       o.interrupt = interrupt;
       return request_via_object(address, o);
     }},
    {"page fetcher",
     [](const std::string& address, const std::atomic<bool>* interrupt) {
       PageFetcher fetcher(interrupt ? 5 : 1);
       fetcher.set_max_body_bytes(1000);
       fetcher.set_interrupt(interrupt);
       return fetcher.transfer(address);
     }},
    {"image session",
     [](const std::string& address, const std::atomic<bool>* interrupt) {
       ImageSession session;
       // The image session takes a stop predicate rather than the flag, so the flag is wrapped.
       // The predicate is false when no flag is given.
       return session.download(
           address, std::chrono::seconds(interrupt ? 5 : 1),
           [interrupt] { return interrupt && interrupt->load(); }, 1000);
     }},
};

TEST(TransferResult, EveryClientNamesTheCause) {
  RawServer fine([](const std::string&) { return http_answer("body"); });
  // A header block of 1 MB: curl's own refusal reads "Out of memory".
  RawServer huge_header([](const std::string&) {
    // The header line holds 1 << 20 = 1,048,576 'h' bytes. Content-Length 2 matches the "ok" body,
    // so only the header's size can cause the refusal.
    return "HTTP/1.1 200 OK\r\nX-Big: " + std::string(1 << 20, 'h') + "\r\nContent-Length: 2\r\n\r\nok";
  });
  // 2000 bytes is over the 1000-byte cap that every client sets.
  RawServer big_body([](const std::string&) { return http_answer(std::string(2000, 'b')); });
  // The test expects this server never to answer, so the transfer ends only by its time-out or by
  // the interrupt.
  RawServer silent([](const std::string&) { return std::string(); });
  int closed_port = 0;
  {
    RawServer gone([](const std::string&) { return std::string(); });
    closed_port = gone.port();
  }
  const struct {
    std::string address;
    bool interrupt;  // set 200 ms into the transfer
    TransferOutcome outcome;
    std::string detail;
  } cases[] = {
      {fine.base() + "/", false, TransferOutcome::Ok, ""},
      {huge_header.base() + "/", false, TransferOutcome::TooLarge, "answer header larger than"},
      {big_body.base() + "/", false, TransferOutcome::TooLarge, "answer larger than 1000 bytes"},
      {"http://127.0.0.1:" + std::to_string(closed_port) + "/", false, TransferOutcome::Refused,
       "connection refused"},
      {silent.base() + "/", false, TransferOutcome::TimedOut, "timed out"},
      {silent.base() + "/", true, TransferOutcome::Interrupted, "interrupted"},
  };
  for (const Client& client : kClients) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(client.name) + " " + c.address + (c.interrupt ? " interrupted" : ""));
      // A fresh flag for each case keeps an earlier case's interrupt from carrying over.
      std::atomic<bool> stop{false};
      std::thread stopper;
      if (c.interrupt)
        stopper = std::thread([&stop] {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          stop = true;
        });
      // With an interrupt the time-out is 5 s, so the flag set at 200 ms comes first and the
      // outcome must be Interrupted, not TimedOut.
      const TransferResult got = client.get(c.address, c.interrupt ? &stop : nullptr);
      // Joined before asserting, because the thread holds a reference to stop, which lives only
      // for this iteration.
      if (stopper.joinable()) stopper.join();
      EXPECT_EQ(got.outcome, c.outcome) << got.detail;
      // Only a prefix is compared, so the detail may go on with more text. The empty expectation
      // in the Ok case matches any detail.
      EXPECT_EQ(got.detail.substr(0, c.detail.size()), c.detail);
      // Every failure must leave the body empty, even the big_body case where 2000 bytes did
      // arrive.
      EXPECT_EQ(got.body, c.outcome == TransferOutcome::Ok ? "body" : "");
      if (c.outcome == TransferOutcome::Ok) {
        EXPECT_EQ(got.http_status, 200);
      }
    }
  }
}

}  // namespace
}  // namespace kestrova
