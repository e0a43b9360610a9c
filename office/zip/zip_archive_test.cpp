#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "base/fs.h"
#include "base/system_io.h"
#include "office/zip/zip_archive.h"
#include "office/zip/zip_stream.h"

namespace zorvik {
namespace {

struct Entry {
  std::string name;
  std::string data;
  int level;
};

// Text that deflates well, large enough to need several deflate blocks.
std::string repetitive(std::size_t size) {
  std::string s;
  for (int i = 0; s.size() < size; ++i) s += "<w:t>Строка " + std::to_string(i % 97) + "</w:t>";
  s.resize(size);
  return s;
}

// Bytes that do not deflate: deflate output would be larger than the input.
std::string noise(std::size_t size) {
  std::string s(size, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

// Levels change between entries, so the reused deflate stream is reset and re-created.
std::vector<Entry> sample_entries() {
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
  return {
      {"[Content_Types].xml", "<Types/>", 1},
      {"пустой.txt", "", 1},
      {"word/Документ «№1».xml", repetitive(300000), 9},
      {"bin/all-bytes", all_bytes, 0},
      {"bin/noise", noise(70000), 1},
      {"word/after.xml", repetitive(5000), 1},
  };
}

std::string build(const std::vector<Entry>& entries) {
  std::string bytes;
  ZipStreamWriter zip(bytes);
  for (const Entry& e : entries) zip.add(e.name, e.data, e.level);
  zip.finish();
  return bytes;
}

class ZipStreamTest : public ::testing::Test {
 protected:
  fs::path save(const std::string& name, const std::string& bytes) {
    fs::path path = dir_.path() / name;
    write_file_atomically(path, bytes);
    return path;
  }
  TempDir dir_{"zip-test"};
};

TEST_F(ZipStreamTest, ReaderGetsBackEveryEntryInOrder) {
  auto entries = sample_entries();
  ZipReader reader(save("a.zip", build(entries)));
  ASSERT_EQ(reader.names().size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    EXPECT_EQ(reader.names()[i], entries[i].name);
    EXPECT_EQ(reader.read(entries[i].name), entries[i].data);  // libzip checks the CRC
    // Without the UTF-8 flag libzip would take the name for CP437 and convert it.
    EXPECT_STREQ(zip_get_name(reader.handle(), i, ZIP_FL_ENC_STRICT), entries[i].name.c_str());
    zip_stat_t stat;
    ASSERT_EQ(zip_stat_index(reader.handle(), i, 0, &stat), 0);
    bool stored = entries[i].level == 0 || entries[i].data.empty();
    EXPECT_EQ(stat.comp_method, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE);
  }
  EXPECT_LT(reader.read_raw("word/Документ «№1».xml").data.size(), 300000u / 10);

  // The same archive read from memory; bytes that are no archive are refused by name.
  auto in_memory = ZipReader::in_memory(build(entries), "в памяти");
  EXPECT_EQ(in_memory->names(), reader.names());
  for (const Entry& e : entries) EXPECT_EQ(in_memory->read(e.name), e.data) << e.name;
  try {
    ZipReader::in_memory("not a zip", "документ 7");
    ADD_FAILURE() << "no PackageError";
  } catch (const PackageError& e) {
    EXPECT_NE(std::string(e.what()).find("документ 7"), std::string::npos) << e.what();
  }
}

TEST_F(ZipStreamTest, DescriptorAndPrefixedBufferGetTheSameBytes) {
  // Over the flush threshold, so the descriptor sees several writes.
  auto entries = sample_entries();
  entries.push_back({"big1", noise(900000), 0});
  entries.push_back({"big2", noise(1500000), 0});
  entries.push_back({"tail", "конец", 1});
  const std::string expected = build(entries);

  // Offsets count from where the archive starts, not from the start of the buffer.
  std::string prefixed = "PREFIX";
  {
    ZipStreamWriter zip(prefixed);
    for (const Entry& e : entries) zip.add(e.name, e.data, e.level);
    EXPECT_EQ(zip.size(), prefixed.size() - 6);
    zip.finish();
  }
  EXPECT_EQ(prefixed.substr(6), expected);

  fs::path path = dir_.path() / "fd.zip";
  write_file_atomically(path, "");
  int fd = sys::open_file(path, sys::Access::WriteExisting);
  ASSERT_GE(fd, 0);
  {
    ZipStreamWriter zip(fd, path_to_utf8(path));
    for (const Entry& e : entries) zip.add(e.name, e.data, e.level);
    zip.finish();
  }
  sys::close_file(fd);
  EXPECT_EQ(read_file(path), expected);
  EXPECT_EQ(ZipReader(path).read("big2"), entries[entries.size() - 2].data);
}

TEST_F(ZipStreamTest, RawCopyKeepsStoredBytesMethodAndCrc) {
  // The source written by libzip, with levels and methods this writer would not choose.
  fs::path source_path = dir_.path() / "source.zip";
  const std::vector<std::tuple<std::string, std::string, zip_int32_t, zip_uint32_t>> parts = {
      {"deflated/Файл.xml", repetitive(50000), ZIP_CM_DEFLATE, 9},
      {"stored.bin", noise(1000), ZIP_CM_STORE, 0},
      {"empty", "", ZIP_CM_DEFLATE, 6},
  };
  {
    zip_t* source = zip_open(path_to_utf8(source_path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    ASSERT_NE(source, nullptr);
    for (const auto& [name, data, method, level] : parts) {
      zip_source_t* src = zip_source_buffer(source, data.data(), data.size(), 0);
      zip_int64_t index = zip_file_add(source, name.c_str(), src, ZIP_FL_ENC_UTF_8);
      ASSERT_GE(index, 0);
      zip_set_file_compression(source, index, method, level);
    }
    ASSERT_EQ(zip_close(source), 0);
  }
  ZipReader source(source_path);
  std::string bytes;
  {
    ZipStreamWriter zip(bytes);
    zip.copy_raw(source, "deflated/Файл.xml");
    zip.add_raw(source.read_raw("stored.bin"));
    zip.copy_raw(source, "empty");
    zip.add("new.xml", "<new/>");
    zip.finish();
  }
  ZipReader copy(save("copy.zip", bytes));
  EXPECT_EQ(copy.names(),
            (std::vector<std::string>{"deflated/Файл.xml", "stored.bin", "empty", "new.xml"}));
  for (const std::string& name : source.names()) {
    SCOPED_TRACE(name);
    RawEntry from = source.read_raw(name);
    RawEntry to = copy.read_raw(name);
    EXPECT_EQ(to.data, from.data);
    EXPECT_EQ(to.method, from.method);
    EXPECT_EQ(to.crc, from.crc);
    EXPECT_EQ(to.size, from.size);
    EXPECT_EQ(copy.read(name), source.read(name));
  }
  EXPECT_EQ(source.read_raw("deflated/Файл.xml").method, ZIP_CM_DEFLATE);
  EXPECT_EQ(source.read_raw("stored.bin").method, ZIP_CM_STORE);
}

// Entries written in pieces, between whole ones: each piece deflated as it comes, the CRC
// and sizes in a data descriptor after the data and in the central directory.
TEST_F(ZipStreamTest, EntriesWrittenInPiecesReadBackWithTheirDescriptors) {
  struct Streamed {
    std::string name;
    std::vector<std::string> pieces;
    int level;
  };
  const std::vector<Streamed> streamed = {
      {"xl/worksheets/sheet1.xml", {"<a>", "", repetitive(200000), "</a>"}, 1},
      {"пустой", {}, 1},
      {"noise", {noise(1500000), noise(10)}, 0},  // over the flush threshold, stored blocks
      {"many", std::vector<std::string>(3000, "<row r=\"1\"><c/></row>"), 6},
  };
  const auto write_all = [&](ZipStreamWriter& zip) {
    zip.add("first.xml", "<first/>");
    for (const Streamed& s : streamed) {
      zip.begin_entry(s.name, s.level);
      for (const std::string& piece : s.pieces) zip.write(piece);
      zip.end_entry();
    }
    zip.add("last.xml", repetitive(1000));
    zip.finish();
  };
  std::string bytes;
  {
    ZipStreamWriter zip(bytes);
    write_all(zip);
  }
  fs::path path = dir_.path() / "streamed.zip";
  write_file_atomically(path, "");
  int fd = sys::open_file(path, sys::Access::WriteExisting);
  ASSERT_GE(fd, 0);
  {
    ZipStreamWriter zip(fd, path_to_utf8(path));
    write_all(zip);
  }
  sys::close_file(fd);
  EXPECT_EQ(read_file(path), bytes);

  ZipReader reader(path);
  EXPECT_EQ(reader.names(), (std::vector<std::string>{"first.xml", "xl/worksheets/sheet1.xml",
                                                      "пустой", "noise", "many", "last.xml"}));
  EXPECT_EQ(reader.read("last.xml"), repetitive(1000));
  for (const Streamed& s : streamed) {
    SCOPED_TRACE(s.name);
    std::string whole;
    for (const std::string& piece : s.pieces) whole += piece;
    EXPECT_EQ(reader.read(s.name), whole);  // libzip checks the CRC
    // The local header: flag bit 3, no CRC or sizes; the descriptor after the data has them.
    const RawEntry raw = reader.read_raw(s.name);
    std::size_t at = bytes.find("PK\x03\x04");
    while (bytes.compare(at + 30, s.name.size(), s.name) != 0)
      at = bytes.find("PK\x03\x04", at + 1);
    const auto u32 = [&](std::size_t p) {
      std::uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[p + i]);
      return v;
    };
    EXPECT_EQ(u32(at + 6) & 0xFFFF, (1u << 11) | (1u << 3));
    EXPECT_EQ(u32(at + 14), 0u);
    const std::size_t descriptor = at + 30 + s.name.size() + raw.data.size();
    EXPECT_EQ(u32(descriptor), 0x08074b50u);
    EXPECT_EQ(u32(descriptor + 4), raw.crc);
    EXPECT_EQ(u32(descriptor + 8), raw.data.size());
    EXPECT_EQ(u32(descriptor + 12), whole.size());
    EXPECT_EQ(raw.method, ZIP_CM_DEFLATE);
  }
  EXPECT_LT(reader.read_raw("many").data.size(), 3000u);
}

TEST_F(ZipStreamTest, RefusesWhatItCannotWrite) {
  std::string bytes;
  ZipStreamWriter zip(bytes);
  EXPECT_THROW(zip.add("", "x"), PackageError);
  zip.add("a", "x");
  const std::size_t before = bytes.size();
  ZipReader source(save("one.zip", build({{"a", "abc", 1}})));
  EXPECT_THROW(zip.copy_raw(source, "missing"), PackageError);
  EXPECT_THROW(source.read_raw("a", 2), PackageError);  // over the bound
  EXPECT_EQ(bytes.size(), before);
  // An entry in pieces: nothing else may be added or finished while it is open.
  EXPECT_THROW(zip.write("x"), PackageError);
  EXPECT_THROW(zip.end_entry(), PackageError);
  zip.begin_entry("open");
  EXPECT_THROW(zip.add("b", "y"), PackageError);
  EXPECT_THROW(zip.begin_entry("c"), PackageError);
  EXPECT_THROW(zip.finish(), PackageError);
  zip.write("z");
  zip.end_entry();
  zip.finish();
  EXPECT_THROW(zip.add("b", "y"), PackageError);
  EXPECT_THROW(zip.begin_entry("b"), PackageError);
  EXPECT_EQ(ZipReader(save("refused.zip", bytes)).names(), (std::vector<std::string>{"a", "open"}));

  // A descriptor that cannot be written to.
  fs::path path = save("readonly", "");
  int fd = sys::open_file(path, sys::Access::Read);
  ASSERT_GE(fd, 0);
  ZipStreamWriter to_fd(fd, path_to_utf8(path));
  to_fd.add("a", "x");
  EXPECT_THROW(to_fd.finish(), FileSystemError);
  // The same failure while an entry in pieces is deflated and written out (on the second
  // thread where there is one) reaches the caller too.
  ZipStreamWriter streamed(fd, path_to_utf8(path));
  EXPECT_THROW(
      {
        streamed.begin_entry("big", 0);
        for (int i = 0; i < 4; ++i) streamed.write(noise(1 << 20));
        streamed.end_entry();
      },
      FileSystemError);
  sys::close_file(fd);
}

}  // namespace
}  // namespace zorvik
