#pragma once

namespace Tasking {

enum class DoneResult { Success, Error };

} // namespace Tasking
