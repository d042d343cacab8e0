#include "link/framedecoder.h"

#include "base/jsonparse.h"

#include <QStringEncoder>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

namespace json = boost::json;

FrameDecoder::FrameDecoder(std::size_t mostKeptBytes) : m_mostKept(mostKeptBytes) {}

FrameDecoder::~FrameDecoder()
{
    release();
}

void *FrameDecoder::Overflow::do_allocate(std::size_t bytes, std::size_t align)
{
    void *p = ::operator new(bytes, std::align_val_t(align));
    taken += bytes;
    return p;
}

// The monotonic resource gives back a smaller size than it asked for, so the size is not used.
void FrameDecoder::Overflow::do_deallocate(void *p, std::size_t, std::size_t align)
{
    ::operator delete(p, std::align_val_t(align));
}

bool FrameDecoder::Overflow::do_is_equal(const json::memory_resource &other) const noexcept
{
    return this == &other;
}

std::string_view FrameDecoder::toUtf8(QStringView text)
{
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const std::size_t most = std::size_t(encoder.requiredSpace(text.size()));
    if (most > m_textBlockSize) {
        m_textBlock.reset();
        m_textBlockSize = 0;
        if (most <= m_mostKept) {
            // Left uninitialised: only the pages a frame writes ever become resident.
            m_textBlock = std::make_unique_for_overwrite<char[]>(most);
            m_textBlockSize = most;
        }
    }
    if (m_textBlock) {
        const char *end = encoder.appendToBuffer(m_textBlock.get(), text);
        if (!encoder.hasError())
            return {m_textBlock.get(), std::size_t(end - m_textBlock.get())};
        // A lone surrogate, which the encoder writes as U+FFFD and the string's own
        // conversion as '?': the frame reads as it always has.
    }
    m_unusualText = text.toUtf8();
    return {m_unusualText.constData(), std::size_t(m_unusualText.size())};
}

void FrameDecoder::giveBackKeptMemory()
{
    release();
    m_textBlock.reset();
    m_textBlockSize = 0;
    m_valueBlock.reset();
    m_valueBlockSize = 0;
    m_longest = 0;
}

json::object &FrameDecoder::decode(QStringView text)
{
    this->text(text);
    return parse();
}

std::string_view FrameDecoder::text(QStringView text)
{
    release();
    if (text.size() < m_longest / 4)
        giveBackKeptMemory();
    m_longest = std::max(m_longest, text.size());
    m_text = toUtf8(text);
    return m_text;
}

json::object &FrameDecoder::parse()
{
    m_frame.reset();
    m_memory.emplace(m_valueBlock.get(), m_valueBlockSize, &m_overflow);
    std::error_code error;
    json::value &frame = m_frame.emplace(parseJson(m_text, error, &*m_memory));
    if (error)
        throw std::runtime_error("frame is not JSON: " + error.message());
    if (!frame.is_object())
        throw std::runtime_error("frame is not a JSON object but " + std::string(json::to_string(frame.kind())));
    return frame.get_object();
}

void FrameDecoder::release()
{
    m_frame.reset();
    m_memory.reset();
    m_unusualText = QByteArray();
    m_text = {};
    // A frame that outgrew the value block: the next one of its size fits in one block.
    const std::size_t grown = m_valueBlockSize + m_overflow.taken;
    m_overflow.taken = 0;
    if (grown > m_valueBlockSize && grown <= m_mostKept) {
        m_valueBlock.reset();
        m_valueBlock = std::make_unique_for_overwrite<unsigned char[]>(grown);
        m_valueBlockSize = grown;
    }
}
