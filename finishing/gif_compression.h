// The GIF utility run over GIF uploads.
#pragma once

namespace finishing {

// When CompressGifs is set and the upload is a GIF picture, runs the GIF
// utility on it and logs the change of size; never clears KeepGoing.
void GifStep();

}  // namespace finishing
