// Results of saving and loading: what ReferenceMaker::Save and Load and the scene streams answer.
#pragma once

using IOResult = int;
constexpr IOResult IO_OK = 0;
constexpr IOResult IO_END = 1;
constexpr IOResult IO_ERROR = 2;
