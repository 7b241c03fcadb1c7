// A parameterised case's name in test names from its description: letters and digits as
// they stand, every other byte '_' (the only characters gtest takes there), so that the
// name stays the same from build to build and says which row of the table it is.
#pragma once

#include <cctype>
#include <string>

namespace testsupport {

inline std::string case_name(const std::string& what) {
    std::string name = what;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

}  // namespace testsupport
