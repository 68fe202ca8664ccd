#pragma once

namespace tovalune::app {

// Builds and runs the application; returns its exit status when it ends.
int run(int argc, char** argv);

}  // namespace tovalune::app
