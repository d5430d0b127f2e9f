// Heap held by a loaded XmlDocument per MB of its text, beside pugixml on the same bytes: an
// offer.get answer of real shape, and answers of flat empty elements (the worst case per byte).
// Prints one line per document; the figures are heap bytes in use (mallinfo2), not timings.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "api/xml_document.h"
#ifdef KESTROVA_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

namespace {

// Heap bytes in use, the blocks malloc maps by themselves included.
size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

std::string flat_elements(size_t bytes) {
  std::string text = "<r>";
  while (text.size() + 4 < bytes) text += "<a/>";
  return text + "</r>";
}

// Elements with short texts and an attribute, about 60 bytes each: the shape of an answer's fields.
std::string offer_like(size_t bytes) {
  std::string text = "<rsp><Responses><Response><Result><result><toReturn>";
  for (int i = 0; text.size() + 80 < bytes; ++i)
    text += "<feature name=\"f" + std::to_string(i) + "\"><value>颜色分类 " + std::to_string(i) +
            "</value></feature>";
  return text + "</toReturn></result></Result></Response></Responses></rsp>";
}

// The process's high-water mark of resident memory, bytes.
size_t peak_resident() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<size_t>(usage.ru_maxrss) * 1024;
}

// Held: heap in use after the load. Peak: growth of the resident high-water mark during the load,
// measured in a child process of its own so that earlier documents do not hide it.
void measure(const char* what, const std::string& text) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child != 0) {
    int status = 0;
    waitpid(child, &status, 0);
    return;
  }
  const double mb = static_cast<double>(text.size()) / (1 << 20);
  size_t peak_ours = 0;
  bool refused = false;
  size_t peak = 0;
  {
    malloc_trim(0);
    const size_t before = heap_in_use();
    const size_t resident_before = peak_resident();
    kestrova::XmlDocument doc;
    const int loaded = doc.load(text);
    refused = loaded == 0;  // every document here is well formed: 0 means refused for its size
    peak_ours = heap_in_use() - before;
    peak = peak_resident() - resident_before;
  }
  std::printf("%-26s %6.2f MB text: XmlDocument held %7.1f MB (%5.1f x text), peak %7.1f MB (%5.1f x)%s",
              what, mb, static_cast<double>(peak_ours) / (1 << 20),
              static_cast<double>(peak_ours) / static_cast<double>(text.size()),
              static_cast<double>(peak) / (1 << 20),
              static_cast<double>(peak) / static_cast<double>(text.size()), refused ? " refused" : "");
#ifdef KESTROVA_HAVE_PUGIXML
  {
    const size_t before = heap_in_use();
    pugi::xml_document doc;
    doc.load_buffer(text.data(), text.size());
    const size_t held = heap_in_use() - before;
    std::printf("; pugixml held %7.1f MB (%5.1f x)", static_cast<double>(held) / (1 << 20),
                static_cast<double>(held) / static_cast<double>(text.size()));
  }
#endif
  std::printf("\n");
  std::fflush(stdout);
  _exit(0);
}

}  // namespace

int main() {
  for (size_t mb : {1, 10}) {
    measure(("offer-like, " + std::to_string(mb) + " MB").c_str(), offer_like(mb << 20));
    measure(("flat <a/>, " + std::to_string(mb) + " MB").c_str(), flat_elements(mb << 20));
  }
  // Just under the element limit (100,000): what the largest document a load keeps costs.
  measure("flat <a/>, 99,999 elements", flat_elements(4 * 100000));
  return 0;
}
