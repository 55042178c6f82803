/*
 * Moves a StringSink's collected text out, leaving the sink empty.
 */
#include "mime/ByteSink.h"

#include <utility>

namespace serienmail::mime {

std::string StringSink::take() {
    return std::exchange(text_, std::string());
}

} // namespace serienmail::mime
