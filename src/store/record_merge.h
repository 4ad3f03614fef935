// Bringing an open configuration's records up to date with the same file as
// another process left it, without moving the records that are still there.

#ifndef MORVALT_STORE_RECORD_MERGE_H_
#define MORVALT_STORE_RECORD_MERGE_H_

#include "store/records.h"

namespace morvalt {

// Makes `cfg`'s records hold exactly what `disk` holds (the memo; the
// sections and their keys in disk's order, with disk's names, values,
// attributes and memos), keeping as the same record every section and key
// that is still there in the same order. Sections match by folded name
// (platform/nocase.h) and occurrence: the second section whose name folds to
// "a" in `cfg` is the second one in `disk`; keys likewise within their kept
// sections. Of the matches, only a longest run that stands in the same order
// in both lists is kept (a longest common subsequence of the lists of
// (folded name, occurrence)); a record that moved counts as erased and
// written again.
//
// - A record kept stays at its address with its position, so positions held
//   by a host stay valid, and a walk from one goes on over every record
//   kept after it, each once, and the records added among them.
// - A record only in `disk`, or one that moved, is added with a new
//   position (a moved section with all its keys).
// - A record no longer in `disk` leaves the lists and the position table
//   (its positions are stale from then on) for cfg.retired_sections or
//   cfg.retired_keys, where it lives on until `cfg` is freed.
// - A field whose text changes gives its old heap buffer to
//   cfg.retired_texts, so no text handed out before the merge dangles; a
//   field whose text is unchanged is not touched. (A short text held inside
//   the record's own string stays readable memory, as the record lives on.)
//   Memory thus grows only with what actually changed.
//
// The lookups (FindSection, FindKey) give the first match in the new order.
// The path, password, handle, reference count and version of `cfg` are
// untouched; `disk` is left valid but with unspecified contents. The cost
// grows as n log n with the number n of records, and linearly when the
// order is unchanged. Should an allocation fail
// (std::bad_alloc), `cfg` is left sound, holding part of disk's content.
void MergeRecords(Config& cfg, Config&& disk);

}  // namespace morvalt

#endif  // MORVALT_STORE_RECORD_MERGE_H_
