// The crash-state builder: replays a recording's folder entries and data
// pieces, choosing at each crash point what the persistence model lets the
// disk keep or lose.

#include "reliability/crash_states.h"

#include <algorithm>
#include <random>
#include <set>
#include <unordered_set>

namespace morvalt_test {
namespace {

using morvalt::RecordedOp;

// One write cut at 4 KiB boundaries of the file.
struct Piece {
  size_t op;  // index in the recording
  uint64_t offset;
  std::string bytes;
  uint64_t page() const { return offset / kPieceSize; }
};

// A file, named or not: what it held before the call, what was written to
// it, and when it was synced.
struct Inode {
  std::string before;
  std::vector<Piece> pieces;
  std::vector<size_t> syncs;  // indices in the recording
};

// A create, rename or unlink, with the file it concerns.
struct EntryOp {
  size_t op;
  RecordedOp::Kind kind;
  std::string name;
  std::string to;
  size_t inode;
};

// The recording, resolved to files and folder entries.
struct Timeline {
  std::map<std::string, size_t> names_before;
  std::vector<Inode> inodes;
  std::vector<EntryOp> entries;
  std::vector<size_t> folder_syncs;
};

Timeline Resolve(const FolderImage& before,
                 const std::vector<RecordedOp>& ops) {
  Timeline line;
  for (const auto& [name, content] : before) {
    line.names_before[name] = line.inodes.size();
    line.inodes.push_back(Inode{content, {}, {}});
  }
  std::map<std::string, size_t> live = line.names_before;
  for (size_t at = 0; at < ops.size(); ++at) {
    const RecordedOp& op = ops[at];
    const auto named = live.find(op.name);
    switch (op.kind) {
      case RecordedOp::kCreate:
        live[op.name] = line.inodes.size();
        line.entries.push_back({at, op.kind, op.name, "", line.inodes.size()});
        line.inodes.emplace_back();
        break;
      case RecordedOp::kWrite:
        if (named == live.end()) break;
        for (uint64_t done = 0; done < op.data.size();) {
          const uint64_t offset = op.offset + done;
          const uint64_t room = kPieceSize - offset % kPieceSize;
          const uint64_t size = std::min<uint64_t>(room, op.data.size() - done);
          line.inodes[named->second].pieces.push_back(
              {at, offset, op.data.substr(done, size)});
          done += size;
        }
        break;
      case RecordedOp::kSyncFile:
        if (named != live.end()) line.inodes[named->second].syncs.push_back(at);
        break;
      case RecordedOp::kRename:
        if (named == live.end()) break;
        line.entries.push_back({at, op.kind, op.name, op.to, named->second});
        live[op.to] = named->second;
        live.erase(op.name);
        break;
      case RecordedOp::kUnlink:
        if (named == live.end()) break;
        line.entries.push_back({at, op.kind, op.name, "", named->second});
        live.erase(named);
        break;
      case RecordedOp::kSyncFolder:
        line.folder_syncs.push_back(at);
        break;
      default:  // the lock, owners, modes and attributes hold no content
        break;
    }
  }
  return line;
}

// How many of `items` (ordered by their op) come before operation `op`.
template <typename T>
size_t CountBefore(const std::vector<T>& items, size_t op) {
  size_t count = 0;
  while (count < items.size() && items[count].op < op) ++count;
  return count;
}

// The last of `syncs` before operation `k`, or none.
bool LastBefore(const std::vector<size_t>& syncs, size_t k, size_t* last) {
  bool found = false;
  for (const size_t sync : syncs) {
    if (sync < k) {
      *last = sync;
      found = true;
    }
  }
  return found;
}

// Builds the folder from the entries chosen and each file's pieces chosen.
FolderImage Materialise(const Timeline& line,
                        const std::vector<const EntryOp*>& entries,
                        const std::vector<std::vector<bool>>& kept_pieces) {
  std::map<std::string, size_t> names = line.names_before;
  for (const EntryOp* entry : entries) {
    if (entry->kind == RecordedOp::kCreate) {
      names[entry->name] = entry->inode;
    } else if (entry->kind == RecordedOp::kRename) {
      const auto from = names.find(entry->name);
      if (from != names.end() && from->second == entry->inode) {
        names.erase(from);
      }
      names[entry->to] = entry->inode;
    } else {
      const auto gone = names.find(entry->name);
      if (gone != names.end() && gone->second == entry->inode) {
        names.erase(gone);
      }
    }
  }
  FolderImage image;
  for (const auto& [name, inode] : names) {
    const Inode& file = line.inodes[inode];
    std::string content = file.before;
    for (size_t i = 0; i < file.pieces.size(); ++i) {
      if (!kept_pieces[inode][i]) continue;
      const Piece& piece = file.pieces[i];
      const size_t end = static_cast<size_t>(piece.offset) + piece.bytes.size();
      if (content.size() < end) content.resize(end, '\0');
      content.replace(static_cast<size_t>(piece.offset), piece.bytes.size(),
                      piece.bytes);
    }
    image[name] = std::move(content);
  }
  return image;
}

// Mixed-radix choices: each digit in [0, radix). All of them when there are
// at most `limit`, otherwise the lowest, the highest and random ones.
std::vector<std::vector<size_t>> Choices(const std::vector<size_t>& radices,
                                         size_t limit, std::mt19937* random,
                                         bool* sampled) {
  double total = 1;
  for (const size_t radix : radices) total *= static_cast<double>(radix);
  std::vector<std::vector<size_t>> choices;
  std::vector<size_t> digits(radices.size(), 0);
  if (total <= static_cast<double>(limit)) {
    for (;;) {
      choices.push_back(digits);
      size_t at = 0;
      while (at < digits.size() && ++digits[at] == radices[at]) {
        digits[at++] = 0;
      }
      if (at == digits.size()) return choices;
    }
  }
  *sampled = true;
  choices.push_back(digits);
  for (size_t i = 0; i < radices.size(); ++i) digits[i] = radices[i] - 1;
  choices.push_back(digits);
  while (choices.size() < limit) {
    for (size_t i = 0; i < radices.size(); ++i) {
      digits[i] =
          std::uniform_int_distribution<size_t>(0, radices[i] - 1)(*random);
    }
    choices.push_back(digits);
  }
  return choices;
}

std::string KeyOf(const FolderImage& image) {
  std::string key;
  for (const auto& [name, content] : image) {
    key += name;
    key += '\n';
    key += std::to_string(content.size());
    key += '\n';
    key += content;
  }
  return key;
}

// Visits each state once; a state first seen before the return is visited
// again once as after it, since that is what must then hold.
class Visitor {
 public:
  explicit Visitor(const std::function<void(const CrashState&)>& visit)
      : visit_(visit) {}
  void operator()(CrashState state) {
    const size_t key = std::hash<std::string>()(KeyOf(state.files)) * 2 +
                       (state.after_return ? 1 : 0);
    if (!seen_.insert(key).second) return;
    visit_(state);
  }
  size_t count() const { return seen_.size(); }

 private:
  const std::function<void(const CrashState&)>& visit_;
  std::unordered_set<size_t> seen_;
};

// Ordered model at crash point `k`: a prefix of the folder entries at least
// as long as the syncs require, then each file's pieces as a prefix at least
// as long as its syncs and its surviving renames require.
void OrderedAt(const Timeline& line, size_t k, size_t limit,
               std::mt19937* random, bool* sampled, bool after_return,
               Visitor* visit) {
  const size_t issued = CountBefore(line.entries, k);
  size_t floor = 0;
  size_t sync = 0;
  if (LastBefore(line.folder_syncs, k, &sync)) {
    floor = CountBefore(line.entries, sync);
  }
  for (size_t i = 0; i < issued; ++i) {
    const Inode& file = line.inodes[line.entries[i].inode];
    if (LastBefore(file.syncs, k, &sync) && line.entries[i].op < sync) {
      floor = std::max(floor, i + 1);
    }
  }
  for (size_t m = floor; m <= issued; ++m) {
    std::vector<size_t> low(line.inodes.size(), 0);
    std::vector<size_t> high(line.inodes.size(), 0);
    std::vector<size_t> radices;
    for (size_t inode = 0; inode < line.inodes.size(); ++inode) {
      const Inode& file = line.inodes[inode];
      high[inode] = CountBefore(file.pieces, k);
      if (LastBefore(file.syncs, k, &sync)) {
        low[inode] = CountBefore(file.pieces, sync);
      }
      for (size_t i = 0; i < m; ++i) {
        const EntryOp& entry = line.entries[i];
        if (entry.kind == RecordedOp::kRename && entry.inode == inode) {
          low[inode] = std::max(low[inode], CountBefore(file.pieces, entry.op));
        }
      }
      radices.push_back(high[inode] - low[inode] + 1);
    }
    std::vector<const EntryOp*> entries;
    for (size_t i = 0; i < m; ++i) entries.push_back(&line.entries[i]);
    for (const auto& choice : Choices(radices, limit, random, sampled)) {
      std::vector<std::vector<bool>> kept(line.inodes.size());
      for (size_t inode = 0; inode < line.inodes.size(); ++inode) {
        kept[inode].assign(line.inodes[inode].pieces.size(), false);
        const size_t count = low[inode] + choice[inode];
        std::fill(kept[inode].begin(), kept[inode].begin() + count, true);
      }
      (*visit)({Materialise(line, entries, kept), after_return});
    }
  }
}

// Weak model at crash point `k`: the entries after the last folder sync and
// the pages written after each file's last sync each survive or not.
void WeakAt(const Timeline& line, size_t k, size_t limit, std::mt19937* random,
            bool* sampled, bool after_return, Visitor* visit) {
  const size_t issued = CountBefore(line.entries, k);
  size_t fixed = 0;
  size_t sync = 0;
  if (LastBefore(line.folder_syncs, k, &sync)) {
    fixed = CountBefore(line.entries, sync);
  }
  // The choices: first the free entries, then each file's unsynced pages.
  struct Page {
    size_t inode;
    uint64_t page;
  };
  std::vector<Page> pages;
  std::vector<size_t> synced(line.inodes.size(), 0);
  std::vector<size_t> written(line.inodes.size(), 0);
  for (size_t inode = 0; inode < line.inodes.size(); ++inode) {
    const Inode& file = line.inodes[inode];
    written[inode] = CountBefore(file.pieces, k);
    if (LastBefore(file.syncs, k, &sync)) {
      synced[inode] = CountBefore(file.pieces, sync);
    }
    std::set<uint64_t> touched;
    for (size_t i = synced[inode]; i < written[inode]; ++i) {
      touched.insert(file.pieces[i].page());
    }
    for (const uint64_t page : touched) pages.push_back({inode, page});
  }
  const size_t free_entries = issued - fixed;
  std::vector<size_t> radices(free_entries + pages.size(), 2);
  for (const auto& choice : Choices(radices, limit, random, sampled)) {
    std::vector<const EntryOp*> entries;
    for (size_t i = 0; i < issued; ++i) {
      if (i < fixed || choice[i - fixed] == 1) {
        entries.push_back(&line.entries[i]);
      }
    }
    std::vector<std::vector<bool>> kept(line.inodes.size());
    for (size_t inode = 0; inode < line.inodes.size(); ++inode) {
      kept[inode].assign(line.inodes[inode].pieces.size(), false);
      std::fill(kept[inode].begin(), kept[inode].begin() + synced[inode], true);
    }
    for (size_t p = 0; p < pages.size(); ++p) {
      if (choice[free_entries + p] == 0) continue;
      const Inode& file = line.inodes[pages[p].inode];
      for (size_t i = synced[pages[p].inode]; i < written[pages[p].inode];
           ++i) {
        if (file.pieces[i].page() == pages[p].page) {
          kept[pages[p].inode][i] = true;
        }
      }
    }
    (*visit)({Materialise(line, entries, kept), after_return});
  }
}

}  // namespace

const char* CrashModelName(CrashModel model) {
  return model == CrashModel::kOrdered ? "ordered" : "weak";
}

CrashFigures BuildCrashStates(
    const FolderImage& before, const std::vector<morvalt::RecordedOp>& ops,
    CrashModel model, size_t limit,
    const std::function<void(const CrashState&)>& visit) {
  const Timeline line = Resolve(before, ops);
  Visitor visitor(visit);
  CrashFigures figures;
  figures.crash_points = ops.size() + 1;
  for (size_t k = 0; k <= ops.size(); ++k) {
    std::mt19937 random(static_cast<unsigned>(20240 + k));
    bool sampled = false;
    const bool after_return = k == ops.size();
    if (model == CrashModel::kOrdered) {
      OrderedAt(line, k, limit, &random, &sampled, after_return, &visitor);
    } else {
      WeakAt(line, k, limit, &random, &sampled, after_return, &visitor);
    }
    if (sampled) ++figures.sampled_points;
  }
  figures.states = visitor.count();
  return figures;
}

FolderImage ReplayAll(const FolderImage& before,
                      const std::vector<morvalt::RecordedOp>& ops) {
  const Timeline line = Resolve(before, ops);
  std::vector<const EntryOp*> entries;
  for (const EntryOp& entry : line.entries) entries.push_back(&entry);
  std::vector<std::vector<bool>> kept(line.inodes.size());
  for (size_t inode = 0; inode < line.inodes.size(); ++inode) {
    kept[inode].assign(line.inodes[inode].pieces.size(), true);
  }
  return Materialise(line, entries, kept);
}

}  // namespace morvalt_test
