#pragma once
// An online subtitle search source. The options only carry a list of them; the subtitle
// manager sets them up. The search itself arrives with the subtitle issue.

#include <memory>

class SubtitleAPIDataSource {
public:
    virtual ~SubtitleAPIDataSource() = default;
};
