// The program that links one room of app/ whole and only the rooms below it: it links only when
// no file of the room calls into a room above it. It does nothing when run.
int main() { return 0; }
