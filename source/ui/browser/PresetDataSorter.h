#pragma once

#include "core/PresetData.h"

/** Order of the preset table's rows by one column: favourites first whatever
    the direction (column 1), else name (2), tags (3, the first, then the next) or bank path (4) in
    natural order ignoring case, times the direction (+1 or -1). Used through
    juce::SortFunctionConverter. */
class PresetDataSorter
{
public:
    PresetDataSorter (int columnId, int sortDirection) noexcept : column (columnId), direction (sortDirection) {}

    int compareElements (const PresetData& a, const PresetData& b) const
    {
        switch (column)
        {
            case 1: return a.favorite == b.favorite ? 0 : (a.favorite ? -1 : 1);
            case 2: return a.name.compareNatural (b.name, false) * direction;
            case 3: return compareTags (a, b) * direction;
            case 4: return a.bankPath.compareNatural (b.bankPath, false) * direction;
            default: return 0;
        }
    }

private:
    // The tags as the column shows them, one after the other: presets that
    // share a first tag are ordered by their next ones.
    static int compareTags (const PresetData& a, const PresetData& b)
    {
        const int count = juce::jmax (a.tags.size(), b.tags.size());
        for (int i = 0; i < count; ++i)
            if (const int order = a.tags[i].compareNatural (b.tags[i], false); order != 0)
                return order;
        return 0;
    }

    int column;
    int direction;
};
