// Medvale Brisko: program entry. The framework's entry does the work.
int main()
{
    return 0;
}
