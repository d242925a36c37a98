/*
 * Converts a channel setting to the five texts of a table row and back, and edits the settings'
 * channel array through references held by ChannelListModel. Only the first RowCount() entries are
 * rows; every row operation checks IsRow against that count and leaves the entries after it in
 * place. The anchor row is shared state: clicks, moves and sorts set it, Remove clears it when it
 * falls past the end. Sorting and Ctrl-click exchanges pass each channel through ReadBack, so its
 * frequencies come back as the table text shows them.
 */
#include "editor/channel_list.h"

#include <algorithm>
#include <numeric>

namespace kvt::editor {

RowTexts MakeRowTexts(const ChannelSetting& ch, int row) {
    RowTexts t;
    // Rows are 0-based; the shown number starts at 1.
    t[0] = std::to_string(row + 1);
    t[1] = ch.station;
    t[2] = ch.channel;
    t[3] = ch.lcode;
    t[4] = ch.IsFiltered() ? FilterValue(ch) : kNoFilterText;
    return t;
}

ChannelSetting ChannelFromRowTexts(const RowTexts& texts) {
    ChannelSetting ch;
    ch.station = texts[1];
    ch.channel = texts[2];
    ch.lcode = texts[3];
    if (texts[4] == kNoFilterText) {
        ch.lowHz = 0.0;
        ch.highHz = 0.0;
    } else {
        // The filter text is parsed into both frequencies.
        ParseFilter(texts[4], ch.lowHz, ch.highHz);
    }
    return ch;
}

ChannelListModel::ChannelListModel(std::vector<ChannelSetting>& channels, int& channelCount)
    : channels_(channels), channelCount_(channelCount) {}

// A count of 10 over 8 entries gives 8 rows; a count of -2 gives 0.
int ChannelListModel::RowCount() const {
    const int size = static_cast<int>(channels_.size());
    return std::clamp(channelCount_, 0, size);
}

RowTexts ChannelListModel::Row(int row) const {
    if (!IsRow(row)) return {};
    return MakeRowTexts(channels_[row], row);
}

ChannelSetting ChannelListModel::ReadBack(int row) const {
    return ChannelFromRowTexts(MakeRowTexts(channels_[row], row));
}

// The count becomes rows + 1, not the old count + 1: a count of 12 over 10 entries gives 11 after
// an insert. Inserting at row 3 of 3 rows puts the channel before the entries past the count,
// which move back by one.
int ChannelListModel::Insert(int insertIndex, const ChannelSetting& ch) {
    const int rows = RowCount();
    const int at = std::clamp(insertIndex, 0, rows);
    channels_.insert(channels_.begin() + at, ch);
    channelCount_ = rows + 1;
    return at;
}

bool ChannelListModel::Replace(int row, const ChannelSetting& ch) {
    if (!IsRow(row)) return false;
    channels_[row] = ch;
    return true;
}

bool ChannelListModel::Remove(int row) {
    if (!IsRow(row)) return false;
    const int rows = RowCount();
    channels_.erase(channels_.begin() + row);
    channelCount_ = rows - 1;
    // An anchor past the new end is cleared; an anchor below the removed row keeps its number and
    // so now names the next channel.
    if (anchorRow_ >= RowCount()) anchorRow_ = -1;
    return true;
}

int ChannelListModel::MoveUp(int row) {
    if (!IsRow(row) || row == 0) return -1;
    std::swap(channels_[row], channels_[row - 1]);
    anchorRow_ = row - 1;
    return anchorRow_;
}

int ChannelListModel::MoveDown(int row) {
    if (!IsRow(row) || row + 1 >= RowCount()) return -1;
    std::swap(channels_[row], channels_[row + 1]);
    anchorRow_ = row + 1;
    return anchorRow_;
}

// Sorts a permutation of row indexes and then copies the channels in that order. Stable: with
// stations B, A, B, selected row 2 and ascending order, the order is 1, 0, 2 and the selected
// channel stays at row 2.
int ChannelListModel::SortByStation(int selectedRow) {
    const int rows = RowCount();
    std::vector<int> order(rows);
    std::iota(order.begin(), order.end(), 0);
    // std::string compares through char_traits<char>, which compares as unsigned char: the byte
    // order of the codes, case-sensitive, as the operators expect from the old list.
    const bool ascending = sortAscending_;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = channels_[a].station.compare(channels_[b].station);
        return ascending ? c < 0 : c > 0;
    });
    std::vector<ChannelSetting> sorted;
    sorted.reserve(rows);
    int newSelected = -1;
    for (int i = 0; i < rows; ++i) {
        sorted.push_back(ReadBack(order[i]));
        if (order[i] == selectedRow) newSelected = i;
    }
    // Only the first rows are overwritten; entries past them stay untouched.
    std::move(sorted.begin(), sorted.end(), channels_.begin());
    sortAscending_ = !sortAscending_;
    anchorRow_ = newSelected;
    return newSelected;
}

// The anchor moves to the clicked row on every click, even when nothing is exchanged.
bool ChannelListModel::Click(int row, bool ctrl) {
    const int anchor = anchorRow_;
    anchorRow_ = IsRow(row) ? row : -1;
    if (!ctrl || !IsRow(anchor) || !IsRow(row) || anchor == row) return false;
    ChannelSetting clicked = ReadBack(row);
    ChannelSetting anchored = ReadBack(anchor);
    channels_[anchor] = std::move(clicked);
    channels_[row] = std::move(anchored);
    return true;
}

bool ChannelListModel::RightClick(int row, bool ctrl) {
    const int anchor = anchorRow_;
    anchorRow_ = IsRow(row) ? row : -1;
    if (!ctrl || !IsRow(anchor) || !IsRow(row) || anchor == row) return false;
    // After erasing the anchor, inserting at row puts the channel at row: anchor 1 and row 4 move
    // it to row 4 while rows 2 to 4 shift up by one.
    ChannelSetting moved = ReadBack(anchor);
    channels_.erase(channels_.begin() + anchor);
    channels_.insert(channels_.begin() + row, std::move(moved));
    return true;
}

}  // namespace kvt::editor
