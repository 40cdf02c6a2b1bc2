#pragma once
// One mpv video or audio filter and its text in mpv's filter syntax ("@label:name=params"), as
// the player hands it to mpv's "vf"/"af" add and remove commands; the label lets the player
// remove exactly the filter it added. Built and read on the caller's thread.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MPVFilter {
public:
    enum class FilterType { crop, expand, flip, mirror, lavfi };
    static const char* rawValue(FilterType type); // "crop", "expand", "flip", "hflip", "lavfi"
    static std::optional<FilterType> filterType(const std::string& rawValue);

    using Params = std::map<std::string, std::string>;

    // Positional keys ("@1") of crop and expand become their names ("h").
    MPVFilter(std::string name, std::optional<std::string> label, std::optional<Params> params);
    // The parameter text as printed.
    static MPVFilter withParamString(std::string name, std::optional<std::string> label,
                                     std::optional<std::string> paramString);
    // Nothing for malformed text.
    static std::optional<MPVFilter> fromRawString(const std::string& rawString);
    // name "lavfi", raw parameters "[<lavfiName>=<p1>:<p2>...]".
    static MPVFilter lavfi(const std::string& lavfiName, std::optional<std::string> label,
                           const std::vector<std::string>& params);
    static MPVFilter lavfi(const std::string& lavfiName, std::optional<std::string> label, const Params& paramDict);

    static MPVFilter crop(std::optional<int> w, std::optional<int> h, std::optional<int> x, std::optional<int> y);
    static MPVFilter vflip(); // labelled "pot_vflip"
    static MPVFilter hflip(); // labelled "pot_hflip"
    static MPVFilter flip();
    static MPVFilter mirror();
    static MPVFilter unsharp(float amount, int msize);

    std::optional<FilterType> type;
    std::string name;
    std::optional<std::string> label;
    std::optional<Params> params;
    std::optional<std::string> rawParamString; // wins over params when printing

    std::string stringFormat() const;
    // "x", "y", "w", "h" of a crop filter for a video of this size; x and y are centred when
    // either does not read as a number. Empty for any other filter.
    std::map<std::string, double> cropParams(double videoWidth, double videoHeight) const;
    std::string debugDescription() const;

    bool operator==(const MPVFilter& other) const;

    // The positional parameter names of crop ("w:h:x:y") and expand ("w:h:x:y:aspect:round").
    static const std::map<FilterType, std::string>& formats();

private:
    MPVFilter() = default;
};

// Named, typed parameter sets that a closure turns into a filter (data only).
struct FilterParameterValue {
    std::optional<std::string> _stringValue;
    std::optional<int> _intValue;
    std::optional<float> _floatValue;
};

class FilterParameter {
public:
    enum class ParamType { text, int_, float_, choose };
    ParamType type = ParamType::text;
    FilterParameterValue defaultValue;
    std::optional<float> min, max;
    std::optional<int> minInt, maxInt, step;
    std::vector<std::string> choices;
};

class FilterPreset;
class FilterPresetInstance {
public:
    std::shared_ptr<FilterPreset> preset;
    std::map<std::string, FilterParameterValue> params;
};

class FilterPreset {
public:
    std::string name;
    std::map<std::string, std::shared_ptr<FilterParameter>> params;
    std::vector<std::string> paramOrder;
    std::function<MPVFilter(const FilterPresetInstance&)> transformer;
};
