<?php
// Copy to config.php beside the scripts and name the folder under which the
// stores lie (outside the web server's document root). The environment
// variable TELLOMAR_HTTP_STORE_ROOT, when set, takes precedence.
return [
    'root' => '/var/lib/tellomar-store',
];
