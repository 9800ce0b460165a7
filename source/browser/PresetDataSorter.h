#pragma once

#include "core/PresetData.h"

/** Order of the preset table's rows by one column: favourites first whatever
    the direction (column 1), else name (2), first tag (3) or bank path (4) in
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
            case 3: return a.tags[0].compareNatural (b.tags[0], false) * direction;
            case 4: return a.bankPath.compareNatural (b.bankPath, false) * direction;
            default: return 0;
        }
    }

private:
    int column;
    int direction;
};
