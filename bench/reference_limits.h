// The limits each operation is measured against, on the same data: what no
// implementation of the format can avoid (reading and inflating the file,
// compressing and writing the text), and a plain hash map of the same names
// and values for lookups and walks.

#ifndef MORVALT_BENCH_REFERENCE_LIMITS_H_
#define MORVALT_BENCH_REFERENCE_LIMITS_H_

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_data.h"

namespace morvalt_bench {

// L1: reads the file at `path` into a fresh buffer and inflates its body
// (everything after the 30-byte header, no password block) into a buffer
// of `text_size` bytes. Returns the inflated size.
size_t ReadAndInflate(const std::string& path, size_t text_size);

// L1f: L1 with libdeflate's whole-buffer inflate, the fastest on the
// machine, which cannot hand its output on before it is all there. Returns
// the inflated size; only when HasWholeBufferInflate().
size_t ReadAndInflateWhole(const std::string& path, size_t text_size);

// Whether the benchmarks were built with libdeflate, and so measure L1f.
bool HasWholeBufferInflate();

// L2: compresses `text` at level 9 into a fresh buffer and writes it to a
// new file at `path` (created or cut, then closed; not synced). Returns the
// compressed size.
size_t CompressAndWrite(const std::string& text, const std::string& path);

// The sections' values in std::unordered_map, keyed by the folded section
// name and then by the folded key name, folded by the library's rule.
class FoldedMap {
 public:
  explicit FoldedMap(const std::vector<SectionData>& sections);

  // The value of `key` in `section`, or null; the names in any letter case.
  const char* Find(const char* section, const char* key) const;

  // Visits every section and key; returns the number of keys seen.
  size_t Walk() const;

 private:
  using Keys = std::unordered_map<std::string, const char*>;
  std::unordered_map<std::string, Keys> sections_;
  mutable std::string section_buffer_;
  mutable std::string key_buffer_;
};

}  // namespace morvalt_bench

#endif  // MORVALT_BENCH_REFERENCE_LIMITS_H_
