#pragma once

// A port on this machine where nothing listens: bound, then released (0 when none could be had).
int PuertoLibre();
