#include "Corvane_iOS/Database/HomeResourceEntity.h"


namespace {
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription HomeResourceEntity::entityDescription() {
    using T = NSAttributeType;
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {
        {"displayType", T::Integer16, true},
        {"isEnable", T::Boolean},
        {"sequence", T::Integer16},
        {"createDate", T::Date},
        {"updateDate", T::Date},
    };
    e.instantiate = [] { return std::make_shared<HomeResourceEntity>(); };
    return e;
}

