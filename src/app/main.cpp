#include "app/run.h"

int main(int argc, char** argv) { return zlm::app::process_entry(argc, argv); }
