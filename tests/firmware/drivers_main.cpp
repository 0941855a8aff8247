// main of drivers.elf. The image exists so that tests and firmware writers can call the
// library's functions one at a time on the virtual board; after start-up it simply idles.
int main()
{
    for (;;) {
    }
}
