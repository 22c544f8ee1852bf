/*
 * Moves float images between a RenderTexture and OpenEXR files through a temporary vector. Frame
 * describes that vector to OpenEXR for both directions, so writing and reading share one memory
 * layout. Write composes the file in memory and hands the bytes to FileSystem, while Read opens
 * the path directly. Standard exceptions inside either method come back as error text.
 */
#include "player/image/ExrFile.h"

#include "player/FileSystem.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfStdIO.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace player {

namespace {
// OpenEXR's rows run top first, ours bottom first: images pass through a buffer in file order.
Imf::FrameBuffer Frame(std::vector<Vector4>& pixels, int width) {
  // OpenEXR finds a sample at base + y * yStride + x * xStride, so each slice starts at its
  // channel's float within the Vector4. With width 2 and 16-byte pixels, G of pixel 1, 1 is at
  // byte 4 + 32 + 16 = 52. The frame only points into the vector, which must outlive its use.
  const std::size_t xStride = sizeof(Vector4), yStride = sizeof(Vector4) * static_cast<std::size_t>(width);
  char* base = reinterpret_cast<char*>(pixels.data());
  Imf::FrameBuffer frame;
  frame.insert("R", Imf::Slice(Imf::FLOAT, base + 0, xStride, yStride));
  frame.insert("G", Imf::Slice(Imf::FLOAT, base + 4, xStride, yStride));
  frame.insert("B", Imf::Slice(Imf::FLOAT, base + 8, xStride, yStride));
  frame.insert("A", Imf::Slice(Imf::FLOAT, base + 12, xStride, yStride));
  return frame;
}
}  // namespace

std::string ExrFile::Write(const RenderTexture& image, const std::string& path) {
  try {
    const int w = image.Width(), h = image.Height();
    std::vector<Vector4> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    // With h = 3, file row 0 takes image row 2 and file row 2 takes image row 0.
    for (int row = 0; row < h; ++row)
      std::copy(image.Row(h - 1 - row), image.Row(h - 1 - row) + w,
                pixels.begin() + static_cast<std::ptrdiff_t>(row) * w);
    Imf::Header header(w, h);
    header.compression() = Imf::ZIP_COMPRESSION;
    for (const char* name : {"R", "G", "B", "A"}) header.channels().insert(name, Imf::Channel(Imf::FLOAT));
    Imf::StdOSStream stream;
    {
      // The inner scope destroys the OutputFile before the stream is read: its destructor
      // completes the table of line offsets near the start of the file.
      Imf::OutputFile file(stream, header);
      file.setFrameBuffer(Frame(pixels, w));
      file.writePixels(h);
    }
    const std::string bytes = stream.str();
    const FileResult written = FileSystem::Current().WriteAtomically(path, TextBytes(bytes));
    return written ? "" : written.Error();
  } catch (const std::exception& e) {
    return std::string("cannot write ") + path + ": " + e.what();
  }
}

std::shared_ptr<RenderTexture> ExrFile::Read(const std::string& path, std::string& error) {
  try {
    Imf::InputFile file(path.c_str());
    const Imath::Box2i window = file.header().dataWindow();
    // Frame puts pixel 0, 0 at the vector's first element, so a window with another origin would
    // address the wrong memory.
    if (window.min.x != 0 || window.min.y != 0)
      throw std::runtime_error("data window does not start at 0, 0");
    // The window's max is inclusive: a max.x of 639 means 640 columns.
    const int w = window.max.x + 1, h = window.max.y + 1;
    std::vector<Vector4> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    file.setFrameBuffer(Frame(pixels, w));
    // A channel that the file lacks is filled with 0, the Slice default, alpha included.
    file.readPixels(0, h - 1);
    auto image = std::make_shared<RenderTexture>(path, RenderTextureDescriptor{w, h, 0, FilterMode::Point});
    for (int row = 0; row < h; ++row)
      std::copy(pixels.begin() + static_cast<std::ptrdiff_t>(row) * w,
                pixels.begin() + static_cast<std::ptrdiff_t>(row + 1) * w, image->Row(h - 1 - row));
    error.clear();
    return image;
  } catch (const std::exception& e) {
    error = std::string("cannot read ") + path + ": " + e.what();
    return nullptr;
  }
}

}  // namespace player
