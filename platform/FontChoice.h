#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The face a window asks for, given the faces the system reports as installed: the design's face
// when it is installed, else the first installed of a short list of Japanese UI faces that have
// Latin letters too, under the name the system reports. None when no such face is installed: the
// window then takes the system's message font.
std::optional<std::string> WindowFaceFor(std::string_view designFace,
                                         const std::vector<std::string>& installedFaces);

// The design's face, then every name of that list in its order: for a toolkit that picks the
// first installed face itself (fontconfig knows none of the Windows names).
std::vector<std::string> WindowFaceFamilies(std::string_view designFace);
