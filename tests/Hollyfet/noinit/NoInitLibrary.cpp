// A library that loads but exports no initBuildInLibrary.
extern "C" int Version()
{
    return 1;
}
