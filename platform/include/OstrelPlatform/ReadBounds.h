// The most a whole-file read takes in, per purpose. A file larger than its
// purpose's bound is unreadable for that purpose alone (FileRead::tooLarge),
// as a folder or a FIFO is: one huge file in a folder costs only its own
// result, never the memory of the whole call. Each bound lies far above any
// file that is made for the purpose (docs/formats/read-bounds.md).
#pragma once

#include <cstddef>

namespace ostrel::platform::readBound {

inline constexpr size_t mebibyte = size_t{1} << 20;

// A transcript and its ".txt" twin: a day-long recording is a few MB of text.
inline constexpr size_t transcript = 64 * mebibyte;
// A file the importer converts (subtitles, text, JSON or CSV exports).
inline constexpr size_t importSource = 64 * mebibyte;
// A text file the user names on the command line, or standard input given
// in its place (a meeting's notes).
inline constexpr size_t namedText = 64 * mebibyte;
// The engine's records in the transcripts folder: a prepare sidecar, a move
// state record.
inline constexpr size_t engineRecord = 16 * mebibyte;
// A next-move file of the memory folder.
inline constexpr size_t nextMoveFile = 16 * mebibyte;
// The support directory's own files: the agent activity files, the
// key-press log, the app-state snapshot and replies, a bundle's property list.
inline constexpr size_t supportFile = 16 * mebibyte;
// The desktop application's "config.json".
inline constexpr size_t configuration = 1 * mebibyte;
// The semantic index: one vector per chunk of every meeting.
inline constexpr size_t semanticIndex = 1024 * mebibyte;

} // namespace ostrel::platform::readBound
