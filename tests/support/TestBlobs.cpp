/*
 * Writes the blob field by field: the magic value, the text's UTF-8 byte count, the text itself,
 * then one zero byte.
 */
#include "TestBlobs.h"

namespace qm::tonquil::test
{

juce::MemoryBlock blobFromText (const juce::String& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    out.writeByte (0);
    out.flush();
    return blob;
}

} // namespace qm::tonquil::test
