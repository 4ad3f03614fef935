// Inflating with zlib directly, the sample configuration, and record dumps
// for the persistence tests.

#include "persist/persist_test_util.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <random>

namespace morvalt_test {

// Turns compressed bytes and record trees into strings a test can compare with ==. ZlibInflate
// decodes in 4096-byte chunks until zlib returns something other than Z_OK, so bytes behind the
// stream stay unread, and a damaged stream fails the test but still returns what came out before
// the damage. SampleCfg and kSampleText hold the same records, one as objects and one as body
// text, and must change together. Dump passes its text fields through Escaped, so a line break
// inside a value cannot look like a new record.
std::string ZlibInflate(std::string_view bytes) {
  z_stream stream{};
  EXPECT_EQ(inflateInit(&stream), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char chunk[4096];
  int result = Z_OK;
  // Input that ends early makes inflate return Z_BUF_ERROR once it can make no progress, which
  // ends the loop.
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - stream.avail_out);
  }
  inflateEnd(&stream);
  EXPECT_EQ(result, Z_STREAM_END) << "not one whole zlib stream";
  return out;
}

std::string NoiseBytes(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  // The standard defines no uniform_int_distribution for char types, so int values are drawn and
  // narrowed.
  std::uniform_int_distribution<int> byte(1, 255);
  std::string out(count, '\0');
  for (char& c : out) c = static_cast<char>(byte(generator));
  return out;
}

const char kSampleText[] =
    "<cfg:mem></cfg:mem>"
    "<sec:nam>Main</sec:nam><sec:mem></sec:mem>"
    "<key:nam>Port</key:nam><key:val>42</key:val><key:att>1</key:att>"
    "<key:mem>TCP port</key:mem>"
    "<key:nam>Title</key:nam><key:val>Front desk</key:val>"
    "<key:att>0</key:att><key:mem></key:mem>";

std::unique_ptr<morvalt::Config> SampleCfg(const std::string& path,
                                           const std::string& password) {
  auto cfg =
      morvalt::NewCfg(path, password, morvalt::FormatVersion::kVersion20);
  morvalt::Section* main = morvalt::AddSection(*cfg, "Main");
  morvalt::Key* port = morvalt::AddKey(*cfg, *main, "Port");
  port->value = "42";
  port->attribute = 1;
  port->memo = "TCP port";
  morvalt::Key* title = morvalt::AddKey(*cfg, *main, "Title");
  title->value = "Front desk";
  return cfg;
}

std::string Escaped(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto u = static_cast<unsigned char>(c);
    // A backslash becomes \x5C, so the four characters \x0D in a value differ from a real carriage
    // return.
    if (u >= 0x20 && u < 0x7F && u != '\\') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    }
  }
  return out;
}

std::string Dump(const morvalt::Config& cfg) {
  std::string out = "memo [" + Escaped(cfg.memo) + "]\n";
  for (const morvalt::Section& section : cfg.sections) {
    out += "section [" + Escaped(section.name) + "] memo [" +
           Escaped(section.memo) + "]\n";
    for (const morvalt::Key& key : section.keys) {
      out += "  key [" + Escaped(key.name) + "] = [" + Escaped(key.value) +
             "] att " + std::to_string(key.attribute) + " memo [" +
             Escaped(key.memo) + "]\n";
    }
  }
  return out;
}

}  // namespace morvalt_test
